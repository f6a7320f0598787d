// The label of this build, "YYYY-MM-DD-HHMM snapshot": the time of the
// commit it was built from, in UTC.
#pragma once

extern const char build_time_label[];
