// Text and binary forms of attribute values in a CUtlBuffer, one writer and one reader per value type.
#pragma once

#include <datamodel/dmattributetypes.h>
#include <plinth0/utlstring.h>

class CUtlBuffer;
class CUtlCharConversion;

// Process-wide settings of the text forms (both start null).
void SetStringCharConversion(CUtlCharConversion* pConversion);
CUtlCharConversion* GetStringCharConversion();
void SetArrayValueSeparator(const char* separator);
const char* GetArrayValueSeparator();

// Writers: true when the buffer has no error afterwards.
bool Serialize(CUtlBuffer& buf, bool value);
bool Serialize(CUtlBuffer& buf, int value);
bool Serialize(CUtlBuffer& buf, float value);
bool Serialize(CUtlBuffer& buf, uint8 value);
bool Serialize(CUtlBuffer& buf, uint64 value);
bool Serialize(CUtlBuffer& buf, DmeTime_t value);
bool Serialize(CUtlBuffer& buf, const Color& value);
bool Serialize(CUtlBuffer& buf, const Vec2D<float>& value);
bool Serialize(CUtlBuffer& buf, const Vec3D<float>& value);
bool Serialize(CUtlBuffer& buf, const Vec4D<float>& value);
bool Serialize(CUtlBuffer& buf, const QAngle& value);
bool Serialize(CUtlBuffer& buf, const QuaternionStorage& value);
bool Serialize(CUtlBuffer& buf, const VMatrix& value);
bool Serialize(CUtlBuffer& buf, const CUtlBinaryBlock& value);
bool Serialize(CUtlBuffer& buf, const char* text);
bool Serialize(CUtlBuffer& buf, CUtlSymbolLarge value);
bool Serialize(CUtlBuffer& buf, DmElementHandle_t value);

// Readers: true on success; on failure the target may be partly written.
bool Unserialize(CUtlBuffer& buf, bool& value);
bool Unserialize(CUtlBuffer& buf, int& value);
bool Unserialize(CUtlBuffer& buf, float& value);
bool Unserialize(CUtlBuffer& buf, uint8& value);
bool Unserialize(CUtlBuffer& buf, uint64& value);
bool Unserialize(CUtlBuffer& buf, DmeTime_t& value);
bool Unserialize(CUtlBuffer& buf, Color& value);
bool Unserialize(CUtlBuffer& buf, Vec2D<float>& value);
bool Unserialize(CUtlBuffer& buf, Vec3D<float>& value);
bool Unserialize(CUtlBuffer& buf, Vec4D<float>& value);
bool Unserialize(CUtlBuffer& buf, QAngle& value);
bool Unserialize(CUtlBuffer& buf, QuaternionStorage& value);
bool Unserialize(CUtlBuffer& buf, VMatrix& value);
bool Unserialize(CUtlBuffer& buf, CUtlBinaryBlock& value);
bool Unserialize(CUtlBuffer& buf, CUtlString& value);
// Strings interned through the data model.
bool Unserialize(CUtlBuffer& buf, CUtlSymbolLarge& value);
bool Unserialize(CUtlBuffer& buf, DmElementHandle_t& value);

// Array forms: binary count + entries; text a leading "\n" (not for binary and matrix entries), each entry, the
// separator between entries, and a line end (a blank for multi-line entries).
template <typename T>
bool SerializeArray(CUtlBuffer& buf, const CUtlVector<T>& values);
// The vector is emptied first. Text: entries up to the end of the buffer; binary: an int32 count.
template <typename T>
bool UnserializeArray(CUtlBuffer& buf, CUtlVector<T>& values);

// Float text: "%.10f" with trailing zeros and then a trailing "." removed.
void FormatDmFloat(float value, char* out, int size);

bool IsFinite(float value);
bool IsFinite(const Vec2D<float>& value);
bool IsFinite(const Vec3D<float>& value);
bool IsFinite(const Vec4D<float>& value);
bool IsFinite(const QAngle& value);
bool IsFinite(const QuaternionStorage& value);
