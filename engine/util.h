/* util.h - engine-internal utilities. */
#ifndef TV_UTIL_H
#define TV_UTIL_H

#include <stdint.h>

/* Seeds rand() from the clock and fills the 16.16 sine table. */
void sineTableInit(void);
/* Any angle in tenths of a degree reduced to 0-3599, the sine table's range.
 * Reduce an angle before arithmetic on it (the cosine of a is the sine of
 * 900 - angleReduce(a)), since 900 - a overflows for the lowest angles. */
int32_t angleReduce(int32_t angle);

#endif
