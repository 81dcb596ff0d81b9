// KeyValues3 trees stored as element attributes and read back: the node data of map nodes and the other free-form
// data that node classes keep as KeyValues3 live in the map file as element attributes and sub-elements.
#pragma once

#include <plinth0/platform.h>

class KeyValues3;
class CDmElement;
class CDmAttribute;

// The attribute name a member called "name" (any case) is stored under.
inline constexpr const char kKV3NameAttributeName[] = "__dmekv3_attribute_will_be_name__";
// The attribute type id of an array that is not a typed array.
inline constexpr int kKV3ArrayNotTyped = 50;

// Replaces the element's attribute name by the conversion of kv.
void CopyKV3ToDmAttribute(const KeyValues3* kv, const char* name, CDmElement* element);
// Reads the element's attribute name into kv; an absent attribute leaves kv untouched.
void CopyDmAttributeToKV3(CDmElement* element, const char* name, KeyValues3* kv);

void ConvertKV3ToDmAttribute(const char* name, const KeyValues3* kv, CDmElement* element);
void ConvertDmAttributeToKV3(const CDmAttribute* attribute, KeyValues3* kv);
void ConvertDmElementToKV3(const CDmElement* element, KeyValues3* kv);

// The element attribute type a typed array maps to (first element's subtype out), or kKV3ArrayNotTyped.
int KV3GetArrayAttributeType(const KeyValues3* kv, uint8* firstSubType);
// Numeric reads of a value: doubles out of range or NaN are clamped before conversion.
int64 KV3ReadInt64(const KeyValues3* kv);
uint64 KV3ReadUInt64(const KeyValues3* kv);
int32 KV3ReadInt32(const KeyValues3* kv);
float32 KV3ReadFloat(const KeyValues3* kv);
