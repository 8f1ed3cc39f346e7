// A small pool of worker threads for the work of one picture that splits
// into independent pieces (remap rows, colour indices of picture rows). The
// calling thread takes part, so one thread means no other thread at all.
// Every piece writes only its own part of the result: the bytes do not
// depend on the number of threads.
#pragma once

#include <functional>

// Threads used from now on: 1 or more; 0 or less means one per core.
void WORK_set_threads(int threads);
// Threads in use (at least 1).
int WORK_threads();
// Sets the count from the "threads" resource (absent: one per core).
void WORK_threads_from_resource();
// Runs task(0) ... task(tasks - 1), spread over the threads, and returns
// when all have finished. Tasks must not call WORK_run themselves (a nested
// call runs its tasks in the calling thread).
void WORK_run(int tasks, const std::function<void(int)>& task);
