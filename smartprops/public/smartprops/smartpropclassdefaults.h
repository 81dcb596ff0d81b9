// Default-value records: per class, the saved form of a freshly constructed instance, read for every member a file
// lacks. Built once on first use (thread-safe) and kept until exit.
#pragma once

#include <keyvalues3/kv3context.h>

// Both pointers refer to the shared empty value: "use the class's own record".
const KV3TransferScope* NoClassDefaults();

// The record of class T (one specialisation per class with a record).
template <class T>
const KV3TransferScope* GetClassDefaults();

// The first pointer is the record's table (null when the default instance failed to save).
bool IsUsableClassDefaults(const KV3TransferScope* scope);
