#include "common/system/library_startup.h"

#include "common/system/date_time_provider.h"
#include "common/timers/performance_counter.h"
#include "common/timers/process_counter.h"

// No thread starts here and nothing is logged: the host installs its log later.
void common_library_start()
{
    g_date_time_provider = new date_time_provider;
    performance_counter* counter = new performance_counter;
    counter->reset();
    g_process_counter = counter;
}

// The provider may be the host's own replacement; it is deleted all the same. The
// pointer is cleared so that a late reader finds no clock rather than a freed one.
// The process counter stays: a late tick read must still work.
void common_library_stop()
{
    date_time_provider* provider = g_date_time_provider;
    g_date_time_provider = nullptr;
    delete provider;
}
