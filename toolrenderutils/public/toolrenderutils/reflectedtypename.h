// The reflected name of a type as the animation system knows tag types: the name the compiler writes for the type in
// the signature text of GetReflectedTypeName<T> (between the template's brackets, measured once on the
// instantiation for float), at most 512 characters, without a leading "struct ", "class " or "union ". Made once per
// process, thread-safe; "UnknownType" until then.
#pragma once

#include <toolrenderutils/animationservices.h>

#include <cstddef>

namespace reflectedtypename
{
template <typename T>
const char* Signature()
{
	return __PRETTY_FUNCTION__;
}
// Writes the type's part of signature into out (zero-terminated), measuring prefix and suffix on floatSignature.
void ExtractTypeName(const char* signature, const char* floatSignature, char* out, size_t outSize);
} // namespace reflectedtypename

template <typename T>
const ReflectedTypeName_t& GetReflectedTypeName()
{
	static char s_Buffer[513] = "UnknownType";
	static const ReflectedTypeName_t s_Name = [] {
		reflectedtypename::ExtractTypeName(reflectedtypename::Signature<T>(), reflectedtypename::Signature<float>(),
			s_Buffer, sizeof(s_Buffer));
		ReflectedTypeName_t name;
		name.m_Token = CUtlStringToken(s_Buffer);
		name.m_pName = s_Buffer;
		return name;
	}();
	return s_Name;
}
