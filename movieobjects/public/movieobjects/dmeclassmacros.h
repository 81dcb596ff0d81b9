// The shape every movie element class shares: the factory constructor, the class-wide type symbol that factory
// installation fills in, and IsA / GetInheritanceDepth answered by walking the chain of base classes.
#pragma once

#include <datamodel/dmelement.h>

#include <type_traits>

// The base chain ends at CDmElement, which answers for "DmElement" and for the empty symbol (every class is a
// kind of the empty type).
template <class Base>
inline bool DmeBaseIsA(const Base* self, CUtlSymbolLarge type)
{
	if constexpr (std::is_same_v<Base, CDmElement>)
		return !type.IsValid() || type == CDmElement::GetStaticTypeSymbol();
	else
		return self->Base::IsA(type);
}

template <class Base>
inline int DmeBaseDepth(const Base* self, CUtlSymbolLarge type)
{
	if constexpr (std::is_same_v<Base, CDmElement>)
		return !type.IsValid() || type == CDmElement::GetStaticTypeSymbol() ? 0 : -1;
	else
		return self->Base::GetInheritanceDepth(type);
}

// Member-bound attributes point into the object, so they go before the members do. Undo recording would keep
// RemoveAllAttributes from running; it is off for the moment of the removal.
void DmeReleaseMemberAttributes(CDmElement* pElement);

#define DME_ELEMENT_CLASS(className, baseClass)                                                                          \
public:                                                                                                                \
	using BaseClass = baseClass;                                                                                       \
	className(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,              \
		DmFileHandle_t file)                                                                                           \
		: baseClass(handle, typeName, id, name, file)                                                                  \
	{                                                                                                                  \
	}                                                                                                                  \
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }                                              \
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }                                      \
	bool IsA(CUtlSymbolLarge type) const override                                                                      \
	{                                                                                                                  \
		return (type.IsValid() && type == s_TypeSymbol) || DmeBaseIsA<baseClass>(this, type);                          \
	}                                                                                                                  \
	int GetInheritanceDepth(CUtlSymbolLarge type) const override                                                       \
	{                                                                                                                  \
		if (type.IsValid() && type == s_TypeSymbol)                                                                    \
			return 0;                                                                                                  \
		const int depth = DmeBaseDepth<baseClass>(this, type);                                                         \
		return depth < 0 ? -1 : depth + 1;                                                                             \
	}                                                                                                                  \
	int GetObjectSize() const override { return static_cast<int>(sizeof(className)); }                               \
                                                                                                                       \
private:                                                                                                               \
	static CUtlSymbolLarge s_TypeSymbol;                                                                               \
                                                                                                                       \
public:

#define DEFINE_DME_ELEMENT_CLASS(className) CUtlSymbolLarge className::s_TypeSymbol;
