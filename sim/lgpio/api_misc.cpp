// lgpio's utilities, threads, serial links and notification pipes on the
// board. Time is the board's: lguTime reads the clock lguTimestamp does.
// The board has no serial device and makes no notification pipe: those
// calls answer as lgpio does on a machine where the device node does not
// open and the pipe cannot be made, with lgpio's codes, and the handles
// they would return never exist.
#include <lgpio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "sim/lgpio/api_call.h"
#include "sim/lgpio/instance.h"

namespace {

using sim::api::pointer;
using sim::api::traced;

// This text also passes through the caller's buffer size in lguSbcName, so a short buffer receives
// only its start.
constexpr char kSbcName[] = "simulated board (cat9555 lgpio-sim)";

// lgpio's internal settings, which it keeps for the process.
struct Settings {
  // Guards the four fields below. It is not recursive, so work_dir() and config_dir() take no lock
  // themselves and rely on the caller holding it; config_dir() calls work_dir() under that same
  // lock.
  std::mutex mutex;
  uint64_t debug_level = 1;
  uint64_t min_tx_delay = 10;
  // Each directory is written once. A first character other than the terminator marks it as
  // chosen, and from then on the buffer does not change, which lets the getters hand out a pointer
  // to it.
  char work_dir[LG_MAX_PATH] = "";
  char config_dir[LG_MAX_PATH] = "";
};

// The static local is built on the first call, and C++ makes that safe when several threads arrive
// together. One object serves every caller, so the mutex inside it is shared too.
Settings& settings() {
  static Settings the_settings;
  return the_settings;
}

// lgpio's rule for a directory given: absolute as it is, relative to the
// current one, /tmp when it does not fit.
void set_dir(char (&dir)[LG_MAX_PATH], const char* path) {
  if (path[0] == '/') {
    // The strict comparison leaves room for the terminator that strcpy adds: a path of sizeof dir
    // - 1 characters still fits, one more does not.
    if (std::strlen(path) < sizeof dir) {
      std::strcpy(dir, path);
    } else {
      std::strcpy(dir, "/tmp");
    }
    return;
  }
  // getcwd fails when the current directory's name does not fit or can no longer be found; there
  // is then no base for a relative path, so the path is dropped.
  if (getcwd(dir, sizeof dir) == nullptr) {
    std::strcpy(dir, "/tmp");
    return;
  }
  // The 2 stands for the slash and the terminator. With "/srv" as the current directory and "run"
  // as the path, 4 + 3 + 2 = 9 must be below the buffer size, and the result is "/srv/run".
  if (std::strlen(dir) + std::strlen(path) + 2 < sizeof dir) {
    std::strcat(dir, "/");
    std::strcat(dir, path);
  }
}

// The working directory, fixed at its first use as lgpio fixes it: LG_WD,
// else the current one; the process then changes into it, as with lgpio.
const char* work_dir(Settings& s, const char* given) {
  // Once chosen, a later argument or a changed LG_WD is ignored, and the chdir below is not
  // repeated.
  if (s.work_dir[0] != '\0') return s.work_dir;
  // An explicit directory wins over the environment; the getters pass null to ask for the default.
  const char* path = given != nullptr ? given : std::getenv("LG_WD");
  if (path != nullptr) {
    set_dir(s.work_dir, path);
  } else if (getcwd(s.work_dir, sizeof s.work_dir) == nullptr) {
    std::strcpy(s.work_dir, "/tmp");
  }
  if (chdir(s.work_dir) != 0) {
    // lgpio goes on with the directory named though it could not enter it.
  }
  return s.work_dir;
}

// Chosen once, in the order given argument, LG_CD, current directory. The caller holds the
// settings mutex.
const char* config_dir(Settings& s, const char* given) {
  if (s.config_dir[0] != '\0') return s.config_dir;
  // Must come before the rest: it may change the process's current directory, against which a
  // relative path and the getcwd fallback below are resolved. With no argument and no LG_CD, the
  // configuration directory is thus the working directory if it could be entered.
  work_dir(s, nullptr);
  const char* path = given != nullptr ? given : std::getenv("LG_CD");
  if (path != nullptr) {
    set_dir(s.config_dir, path);
  } else if (getcwd(s.config_dir, sizeof s.config_dir) == nullptr) {
    std::strcpy(s.config_dir, "/tmp");
  }
  return s.config_dir;
}

// Only an exact match counts: 9600 passes, 9601 does not, and neither does 0 or a negative number.
bool serial_speed(int baud) {
  constexpr int kSpeeds[] = {50,   75,   110,  134,  150,   200,   300,   600,    1200,
                             1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
  for (int speed : kSpeeds) {
    if (speed == baud) return true;
  }
  return false;
}

}  // namespace

extern "C" {

// ---- Utilities ----

double lguTime(void) {
  const std::shared_ptr<sim::Board> board = sim::board();
  // The timestamp is in nanoseconds and the result in seconds, so 1500000000 becomes 1.5.
  const double result = static_cast<double>(board->timestamp()) / 1e9;
  traced(*board, "lguTime() = %.9f", result);
  return result;
}

int lguSbcName(char* rxBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = 0;
  if (rxBuf != nullptr && count >= 1) {
    // strncpy adds no terminator when the name fills the buffer, so the last byte is set by hand.
    // A count of 5 leaves "simu" and returns 5; a null buffer or a count below 1 writes nothing
    // and returns 0.
    std::strncpy(rxBuf, kSbcName, static_cast<size_t>(count));
    rxBuf[count - 1] = '\0';
    result = static_cast<int>(std::strlen(rxBuf)) + 1;  // lgpio counts the terminator
  }
  traced(*board, "lguSbcName(%s, %d) = %d", pointer(rxBuf), count, result);
  return result;
}

int lguVersion(void) {
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lguVersion() = %d", LGPIO_VERSION);
  return LGPIO_VERSION;
}

int lguGetInternal(int cfgId, uint64_t* cfgVal) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_OKAY;
  if (cfgVal == nullptr) {
    result = LG_BAD_POINTER;  // lgpio writes through it unchecked
  } else {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    switch (cfgId) {
      case LG_CFG_ID_DEBUG_LEVEL:
        *cfgVal = s.debug_level;
        break;
      case LG_CFG_ID_MIN_DELAY:
        *cfgVal = s.min_tx_delay;
        break;
      // An unknown id still overwrites the caller's value, with 0, besides returning the error.
      default:
        *cfgVal = 0;
        result = LG_BAD_CONFIG_ID;
    }
  }
  traced(*board, "lguGetInternal(%d, %s) = %d", cfgId, pointer(cfgVal), result);
  return result;
}

int lguSetInternal(int cfgId, uint64_t cfgVal) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_OKAY;
  {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mutex);
    switch (cfgId) {
      case LG_CFG_ID_DEBUG_LEVEL:
        // Setting the lowest bit means the value read back can differ from the one set: 4 is
        // stored as 5, and 0 as 1.
        s.debug_level = cfgVal | 1;  // lgpio keeps its lowest level on
        break;
      case LG_CFG_ID_MIN_DELAY:
        // The limit is inclusive: 1000 is stored, while 1001 is refused and leaves the previous
        // delay in place.
        if (cfgVal <= 1000) {
          s.min_tx_delay = cfgVal;
        } else {
          result = LG_BAD_CONFIG_VALUE;
        }
        break;
      default:
        result = LG_BAD_CONFIG_ID;
    }
  }
  traced(*board, "lguSetInternal(%d, %llu) = %d", cfgId, static_cast<unsigned long long>(cfgVal),
         result);
  return result;
}

// Takes effect only if nothing has fixed the working directory yet. The other three directory
// calls fix it as well, unless a null path makes them return early, so this one has to come first.
void lguSetWorkDir(const char* dirPath) {
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lguSetWorkDir(%s)", pointer(dirPath));
  if (dirPath == nullptr) return;
  Settings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  work_dir(s, dirPath);
}

// The pointer leads into the process-wide settings and stays valid after the lock is released,
// because the buffer is not rewritten once chosen. The caller must not free it.
const char* lguGetWorkDir(void) {
  const std::shared_ptr<sim::Board> board = sim::board();
  Settings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  const char* result = work_dir(s, nullptr);
  traced(*board, "lguGetWorkDir() = \"%s\"", result);
  return result;
}

// Also fixes the working directory, from LG_WD or the current one, if that has not happened yet; a
// relative dirPath is then taken from there.
void lguSetConfigDir(const char* dirPath) {
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lguSetConfigDir(%s)", pointer(dirPath));
  if (dirPath == nullptr) return;
  Settings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  config_dir(s, dirPath);
}

const char* lguGetConfigDir(void) {
  const std::shared_ptr<sim::Board> board = sim::board();
  Settings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  const char* result = config_dir(s, nullptr);
  traced(*board, "lguGetConfigDir() = \"%s\"", result);
  return result;
}

// ---- Threads: real ones, as lgpio starts them ----

pthread_t* lgThreadStart(lgThreadFunc_t f, void* userdata) {
  const std::shared_ptr<sim::Board> board = sim::board();
  // The handle lives on the heap because it outlasts this call; lgThreadStop frees it, so a caller
  // must not use it after stopping the thread.
  auto* thread = static_cast<pthread_t*>(std::malloc(sizeof(pthread_t)));
  if (thread != nullptr) {
    pthread_attr_t attributes;
    bool started = false;
    if (pthread_attr_init(&attributes) == 0) {
      // The thread is created only if the stack size of 256 KiB was accepted. The attributes can
      // be destroyed straight after, since a running thread no longer depends on them.
      started = pthread_attr_setstacksize(&attributes, 256 * 1024) == 0 &&
                pthread_create(thread, &attributes, f, userdata) == 0;
      pthread_attr_destroy(&attributes);
    }
    // On failure the caller gets null and nothing to release.
    if (!started) {
      std::free(thread);
      thread = nullptr;
    }
  }
  traced(*board, "lgThreadStart(%s, %s) = %s", pointer(reinterpret_cast<const void*>(f)),
         pointer(userdata), pointer(thread));
  return thread;
}

void lgThreadStop(pthread_t* pth) {
  {
    // The inner scope gives up this call's share of the board before the thread exits or waits in
    // the join, which may take long.
    const std::shared_ptr<sim::Board> board = sim::board();
    traced(*board, "lgThreadStop(%s)", pointer(pth));
  }
  if (pth == nullptr) return;
  // A thread stopping itself cannot join itself. It frees the handle first, because pthread_exit
  // does not return.
  if (pthread_equal(pthread_self(), *pth) != 0) {
    std::free(pth);
    pthread_exit(nullptr);
  }
  // Cancelling is only a request, by default acted on at a cancellation point, so the join waits
  // until the thread has really ended. A thread that reaches no such point and does not return
  // keeps the caller waiting here.
  pthread_cancel(*pth);
  pthread_join(*pth, nullptr);
  std::free(pth);
}

// ---- Serial: no device node opens ----

int lgSerialOpen(const char* serDev, int serBaud, int serFlags) {
  const std::shared_ptr<sim::Board> board = sim::board();
  int result = LG_SERIAL_OPEN_FAILED;
  // The speed is judged before the flags, so a call with both wrong reports the speed. The device
  // name plays no part in the result and goes only to the trace.
  if (!serial_speed(serBaud)) {
    result = LG_BAD_SERIAL_SPEED;
  } else if (serFlags != 0) {
    result = LG_BAD_SERIAL_FLAGS;
  }
  traced(*board, "lgSerialOpen(%s, %d, %d) = %d", pointer(serDev), serBaud, serFlags, result);
  return result;
}

int lgSerialClose(int handle) {
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lgSerialClose(%d) = %d", handle, LG_BAD_HANDLE);
  return LG_BAD_HANDLE;
}

int lgSerialWriteByte(int handle, int byteVal) {
  const std::shared_ptr<sim::Board> board = sim::board();
  // The value is checked before the handle: 256 or -1 gives the parameter error, 0 to 255 the
  // handle error.
  const int result = (byteVal < 0 || byteVal > 0xff) ? LG_BAD_SERIAL_PARAM : LG_BAD_HANDLE;
  traced(*board, "lgSerialWriteByte(%d, %d) = %d", handle, byteVal, result);
  return result;
}

int lgSerialReadByte(int handle) {
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lgSerialReadByte(%d) = %d", handle, LG_BAD_HANDLE);
  return LG_BAD_HANDLE;
}

int lgSerialWrite(int handle, const char* txBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  // A count of 0 is reported ahead of the bad handle; the buffer is not read.
  const int result = count == 0 ? LG_BAD_SERIAL_PARAM : LG_BAD_HANDLE;
  traced(*board, "lgSerialWrite(%d, %s, %d) = %d", handle, pointer(txBuf), count, result);
  return result;
}

int lgSerialRead(int handle, char* rxBuf, int count) {
  const std::shared_ptr<sim::Board> board = sim::board();
  // The same order as in lgSerialWrite; rxBuf is left untouched.
  const int result = count == 0 ? LG_BAD_SERIAL_PARAM : LG_BAD_HANDLE;
  traced(*board, "lgSerialRead(%d, %s, %d) = %d", handle, pointer(rxBuf), count, result);
  return result;
}

int lgSerialDataAvailable(int handle) {
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lgSerialDataAvailable(%d) = %d", handle, LG_BAD_HANDLE);
  return LG_BAD_HANDLE;
}

// ---- Notification pipes: none can be made ----

int lgNotifyOpenWithSize(int pipeSize) {
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lgNotifyOpenWithSize(%d) = %d", pipeSize, LG_BAD_PATHNAME);
  return LG_BAD_PATHNAME;
}

int lgNotifyOpen(void) {
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lgNotifyOpen() = %d", LG_BAD_PATHNAME);
  return LG_BAD_PATHNAME;
}

int lgNotifyOpenInBand(int fd) {
  // lgpio's answer when it has no handle to give.
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lgNotifyOpenInBand(%d) = %d", fd, LG_NO_MEMORY);
  return LG_NO_MEMORY;
}

// With no pipes there are no orphans to close, so the call is only traced.
void lgNotifyCloseOrphans(int slot, int fd) {
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lgNotifyCloseOrphans(%d, %d)", slot, fd);
}

int lgNotifyResume(int handle) {
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lgNotifyResume(%d) = %d", handle, LG_BAD_HANDLE);
  return LG_BAD_HANDLE;
}

int lgNotifyPause(int handle) {
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lgNotifyPause(%d) = %d", handle, LG_BAD_HANDLE);
  return LG_BAD_HANDLE;
}

int lgNotifyClose(int handle) {
  const std::shared_ptr<sim::Board> board = sim::board();
  traced(*board, "lgNotifyClose(%d) = %d", handle, LG_BAD_HANDLE);
  return LG_BAD_HANDLE;
}

}  // extern "C"
