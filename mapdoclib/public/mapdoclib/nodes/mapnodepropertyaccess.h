// Getter and setter functions of a class's property descriptors (MapNodePropertyDescriptor_t) made from the class's
// own accessors. Each refuses a node of another class (the cast answers null) and a null value; text properties pass
// a CUtlString, the others the value itself.
#pragma once

#include <plinth0/utlstring.h>

#include <type_traits>

class CMapNode;

namespace mapnodeproperty
{
template <class T>
struct SetterArg;
template <class C, class R, class A>
struct SetterArg<R (C::*)(A)>
{
	using type = std::decay_t<A>;
};

template <class T>
constexpr bool IsText = std::is_same_v<T, const char*> || std::is_same_v<T, char*>;
} // namespace mapnodeproperty

template <auto Cast, auto Get>
bool GetNodeProperty(CMapNode* node, void* out)
{
	auto* typed = Cast(node);
	if (!typed || !out)
		return false;
	using Value = std::decay_t<decltype((typed->*Get)())>;
	if constexpr (mapnodeproperty::IsText<Value>)
		*static_cast<CUtlString*>(out) = (typed->*Get)();
	else
		*static_cast<Value*>(out) = (typed->*Get)();
	return true;
}

template <auto Cast, auto Set>
bool SetNodeProperty(CMapNode* node, const void* value)
{
	auto* typed = Cast(node);
	if (!typed || !value)
		return false;
	using Arg = typename mapnodeproperty::SetterArg<decltype(Set)>::type;
	if constexpr (mapnodeproperty::IsText<Arg> || std::is_same_v<Arg, CUtlString>)
	{
		const CUtlString& text = *static_cast<const CUtlString*>(value);
		(typed->*Set)(text.Get() ? text.Get() : "");
	}
	else
		(typed->*Set)(*static_cast<const Arg*>(value));
	return true;
}
