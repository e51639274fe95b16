#pragma once
// The program's end once its main window has closed.

// Joins the threads the closed window stopped (its preview's), waiting waitMs at most, and
// returns once they are joined: the program's teardown may follow. One still reading then (a
// drawing at idle priority on a busy machine, or from a share that no longer answers) is not
// waited for, and nothing is torn down under it: the window saved its state and made it
// durable as it closed, the program holds nothing else to save, and the process ends here at
// once, every thread with it.
void JoinThreadsOrEnd(int waitMs);
