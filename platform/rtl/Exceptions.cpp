/*
 * Abort ends the current operation by throwing an EAbort with a fixed message.
 */
#include "platform/rtl/Exceptions.h"

void Abort()
{
    throw EAbort("Operation aborted");
}
