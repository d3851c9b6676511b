/*
 * tpw_common.h - what the backends share beyond the contract of tpw.h.
 */
#ifndef TPW_COMMON_H
#define TPW_COMMON_H

#include "tpw.h"

/* Creates (or empties) the event ring and its mutex; 1, or 0 when the ring
 * cannot be allocated. Each backend's tpw_init calls it first. */
int32_t tpwEventQueueInit(void);

#endif
