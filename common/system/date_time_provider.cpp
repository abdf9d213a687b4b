#include "common/system/date_time_provider.h"

date_time_provider* volatile g_date_time_provider = nullptr;

date_time_provider::date_time_provider() = default;

date_time_provider::~date_time_provider() = default;
