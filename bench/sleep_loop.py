# The floor of the script a user might write instead: a loop that only
# sleeps 20 ms.
import time

while True:
    time.sleep(0.02)
