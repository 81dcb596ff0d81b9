// Numeric and enum member reads of Pulse records, with the transfer context's messages.
#pragma once

#include <plinth0/platform.h>

class CKV3TransferLoadContext;
class KeyValues3;

// The numeric read rule at 16 bits: narrowing reports "Cast of %s loses value information (returning %s)\n".
void KV3ToInt16(CKV3TransferLoadContext* context, const KeyValues3& value, int16* out);
// The same rule at 8 bits unsigned (byte vectors).
void KV3ToUInt8(CKV3TransferLoadContext* context, const KeyValues3& value, uint8* out);
// The float read rule of PVAL_FLOAT values.
void KV3ToPulseFloat(CKV3TransferLoadContext* context, const KeyValues3& value, float* out);
// An enumerator name, else the signed 32-bit numeric rule.
void KV3ToPulseMethodCallMode(CKV3TransferLoadContext* context, const KeyValues3& value, int32* out);
// Flags text of PulseApiFeature_t, else the signed 32-bit numeric rule.
void KV3ToPulseApiFeature(CKV3TransferLoadContext* context, const KeyValues3& value, int32* out);

// Float to integer without undefined behaviour: NaN gives 0, values beyond the range saturate.
int32 PulseFloatToInt32(double value);
int64 PulseFloatToInt64(double value);
