// Unsigned reads of KeyValues3 values that report lost information: a value that does not fit keeps its low bits, a
// double is truncated toward zero (NaN gives 0, values beyond the 64-bit range saturate there first), and every
// loss, pointer or unsupported type is reported through the listener (flag word 2).
#pragma once

#include <plinth0/platform.h>

class IErrorListener;
class KeyValues3;

// Both also store the result in out when it is given.
uint8 ReadKV3UInt8(IErrorListener* listener, const KeyValues3& value, uint8* out);
uint32 ReadKV3UInt32(IErrorListener* listener, const KeyValues3& value, uint32* out);
