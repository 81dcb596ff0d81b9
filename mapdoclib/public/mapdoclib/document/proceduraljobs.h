// How the document's procedural pass runs the execute steps of its jobs.
#pragma once

// 0 runs them one after another on the calling thread, 1 spreads them over the thread pool (when there are two or
// more), -1 (the default) follows the command line ("-dravik_parallel_procedural", on unless 0).
void SetParallelProceduralJobsOverride(int mode);
