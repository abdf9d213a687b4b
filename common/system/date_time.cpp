#include "common/system/date_time.h"

date_time::date_time() : year(0), month(0), day(0), hour(0), minute(0), second(0), millisecond(0) {}

date_time::date_time(const date_time& other) = default;

date_time& date_time::operator=(const date_time& other) = default;

date_time::~date_time() = default;

void date_time::copy_from(const date_time* other)
{
    if (other != nullptr) *this = *other;
}
