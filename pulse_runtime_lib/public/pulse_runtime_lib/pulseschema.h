// The runtime library's schema registration ("pulse_runtime_lib") and the schema system it registers with.
#pragma once

#include <plinth0/platform.h>

class CSchemaRegistrationNode;
class KeyValues3;
class ISchemaSystem;
class CSchemaSystemTypeScope;
class CSchemaType;
struct SchemaClassBinding;
struct SchemaEnumBinding;

inline constexpr const char* PULSE_RUNTIME_SCHEMA_MODULE = "pulse_runtime_lib";
inline constexpr int32 PULSE_RUNTIME_TYPE_SLOT_COUNT = 118;

// The library's registration node (operations 0 to 3 of the schema installation).
CSchemaRegistrationNode* GetPulseRuntimeLibSchemaRegistration();
// Registrations performed so far.
int32 GetPulseRuntimeLibSchemaRegistrationCount();
// The shared type-slot table (118 entries; unfilled slots are null).
const CSchemaType* const* GetPulseRuntimeTypeSlots();

// The schema system as the runtime uses it: the module's type scope, the global scope, lookups by name.
CSchemaSystemTypeScope* GetPulseRuntimeTypeScope();
const SchemaClassBinding* FindPulseSchemaClass(const char* name);
const SchemaEnumBinding* FindPulseSchemaEnum(const char* name);

// The class-defaults table that a class's "MGetKV3ClassDefaults" stands for: one member per stored field holding a
// default-constructed object's value, built once on first use. Null for a class without the key and for the
// abstract cell bases, which answer the key with no table.
const KeyValues3* GetPulseClassDefaults(const SchemaClassBinding* binding);
