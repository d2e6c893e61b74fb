// What the program says on standard error of failures that come and go: a
// run of failed transfers and a run of lost reports, each when it starts
// and when it ends. Runs of failed transfers that come often are counted
// instead, and said once a minute.
#pragma once

// A run of failed transfers starts, with lgpio's result of its first.
void Report_bus_failing(int result);

// The run ends: the transfer that worked, and the set-up written after it.
void Report_bus_answers();

// Once a second, from the loop: at the end of each minute, how many runs
// were counted and not said.
void Report_second();

// Each report is judged on its own: no error of an earlier write counts.
void Start_report();

// After a report's printf, with what it returned and errno: a report is
// lost when its printf or the flush of its line fails (a full disk under a
// redirect, a full device).
void Note_report(int printed, int error);
