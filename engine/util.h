/* util.h - engine-internal utilities. */
#ifndef TV_UTIL_H
#define TV_UTIL_H

/* Seeds rand() from the clock and fills the 16.16 sine table. */
void sineTableInit(void);

#endif
