#pragma once

#include "common/common_api.h"
#include "common/system/date_time.h"

// The clock behind every log time stamp: local time to the millisecond. A host may
// store an object of a derived class in g_date_time_provider to replace it.
class VARNEL_COMMON_API date_time_provider {
public:
    date_time_provider();
    virtual ~date_time_provider();

    virtual date_time now();
};

// Set when the common library loads; the object is deleted when it unloads.
extern VARNEL_COMMON_API date_time_provider* volatile g_date_time_provider;
