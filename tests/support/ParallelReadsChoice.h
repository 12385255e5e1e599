#pragma once

#include "files/MParallelReads.h"

// Chooses whether loads take a helper thread for one test, then leaves the choice to the machine
// again, so that both ways are tried whatever the number of cores.
struct ParallelReadsChoice
{
    explicit ParallelReadsChoice(MParallelReads::Helper choice) { MParallelReads::chooseHelper(choice); }
    ~ParallelReadsChoice() { MParallelReads::chooseHelper(MParallelReads::Helper::whereACoreStaysFree); }
    ParallelReadsChoice(const ParallelReadsChoice&) = delete;
    ParallelReadsChoice& operator=(const ParallelReadsChoice&) = delete;
};
