// Static registration of classes and enums with the schema registry: a few lines per record.
//
//   // header
//   class CMyRecord : public CMyBase
//   {
//   public:
//       DECLARE_SCHEMA_CLASS_POLYMORPHIC(CMyRecord); // or DECLARE_SCHEMA_CLASS for a record without virtuals
//       int32 m_nCount = 0;
//       CUtlVector<CUtlString> m_Names;
//   };
//   enum EMyMode { MY_MODE_A, MY_MODE_B };
//   DECLARE_SCHEMA_ENUM(EMyMode);
//
//   // one source file
//   SCHEMA_BEGIN_CLASS(CMyRecord)
//       SCHEMA_BASE(CMyBase)
//       SCHEMA_FIELD(m_nCount, SCHEMA_META("MPropertyFriendlyName", "Count"))
//       SCHEMA_FIELD(m_Names)
//   SCHEMA_END_CLASS()
//   SCHEMA_BEGIN_ENUM(EMyMode)
//       SCHEMA_ENUMERATOR("a", MY_MODE_A)
//       SCHEMA_ENUMERATOR("b", MY_MODE_B, SCHEMA_META("MEnumeratorDescription", "second"))
//   SCHEMA_END_ENUM()
//
// Field types follow from the member's C++ type: bool, integers, floats, CUtlString, registered enums, embedded
// registered classes, owned pointers to registered classes (saved with "_class"), fixed arrays and CUtlVector of
// any of these. Bindings are built on first use, so records may refer to each other in any order.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schematype.h>

#include <cstddef>
#include <initializer_list>
#include <type_traits>

template <class T>
struct SchemaTypeTraits; // specialise for further atomic types

// ---- class and enum declaration ----

#define DECLARE_SCHEMA_CLASS(ClassName)                                                                              \
	static const SchemaClassBinding* Schema_StaticBinding();                                                         \
	static const SchemaClassBinding* Schema_BuildBinding();                                                          \
	const SchemaClassBinding* Schema_GetBinding() const { return Schema_StaticBinding(); }

// The same accessor declares the first class of a hierarchy and overrides it in every class below, so it cannot say
// `override`; clang would otherwise ask for it in the classes below that mark their other overrides.
#if defined(__clang__)
#define SCHEMA_BINDING_ACCESSOR_BEGIN                                                                                \
	_Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Winconsistent-missing-override\"")
#define SCHEMA_BINDING_ACCESSOR_END _Pragma("clang diagnostic pop")
#else
#define SCHEMA_BINDING_ACCESSOR_BEGIN
#define SCHEMA_BINDING_ACCESSOR_END
#endif

#define DECLARE_SCHEMA_CLASS_POLYMORPHIC(ClassName)                                                                  \
	static const SchemaClassBinding* Schema_StaticBinding();                                                         \
	static const SchemaClassBinding* Schema_BuildBinding();                                                          \
	SCHEMA_BINDING_ACCESSOR_BEGIN                                                                                    \
	virtual const SchemaClassBinding* Schema_GetBinding() const { return Schema_StaticBinding(); }                   \
	SCHEMA_BINDING_ACCESSOR_END

#define DECLARE_SCHEMA_ENUM(EnumName) const SchemaEnumBinding* Schema_EnumBinding(EnumName*)

template <class T>
concept SchemaDeclaredClass = requires { { T::Schema_StaticBinding() } -> std::same_as<const SchemaClassBinding*>; };

template <class T>
concept SchemaDeclaredEnum = std::is_enum_v<T> && requires(T* p) {
	{ Schema_EnumBinding(p) } -> std::same_as<const SchemaEnumBinding*>;
};

// ---- builders used by the macros ----

struct SchemaMetaArg_t
{
	const char* m_pszName;
	const void* m_pValue;
};
#define SCHEMA_META(name, value) SchemaMetaArg_t{name, value}

class CSchemaClassBuilder
{
public:
	CSchemaClassBuilder(const char* name, int32 size, int32 alignment, SchemaAllocFn alloc, bool abstractClass);
	~CSchemaClassBuilder();
	CSchemaClassBuilder(const CSchemaClassBuilder&) = delete;
	CSchemaClassBuilder& operator=(const CSchemaClassBuilder&) = delete;

	void AddField(const char* name, int32 offset, const CSchemaType* type, std::initializer_list<SchemaMetaArg_t> meta);
	// The fields and class metadata of a constant table (schemafieldtable.h), in table order.
	void AddFieldRows(const struct SchemaFieldRow_t* rows, int32 count);
	void AddBase(int32 offset, const SchemaClassBinding* base);
	void AddMetadata(std::initializer_list<SchemaMetaArg_t> meta);
	void SetFlags(int32 set, int32 clear);
	void SetModuleName(const char* moduleName);
	// Makes the binding (it lives until the process ends) and installs it in the global scope.
	const SchemaClassBinding* Finish();

private:
	struct Impl_t;
	Impl_t* m_pImpl;
};

class CSchemaEnumBuilder
{
public:
	CSchemaEnumBuilder(const char* name, int32 size);
	~CSchemaEnumBuilder();
	CSchemaEnumBuilder(const CSchemaEnumBuilder&) = delete;
	CSchemaEnumBuilder& operator=(const CSchemaEnumBuilder&) = delete;

	void AddEnumerator(const char* name, int64 value, std::initializer_list<SchemaMetaArg_t> meta);
	void AddMetadata(std::initializer_list<SchemaMetaArg_t> meta);
	void SetFlags(uint8 flags);
	const SchemaEnumBinding* Finish();

private:
	struct Impl_t;
	Impl_t* m_pImpl;
};

// Runs the getter at start-up so the binding is in the scope before anyone searches by name.
struct CSchemaStaticRegistration
{
	explicit CSchemaStaticRegistration(const SchemaClassBinding* (*getter)()) { getter(); }
	explicit CSchemaStaticRegistration(const SchemaEnumBinding* (*getter)()) { getter(); }
};

template <class T>
void* SchemaAllocateOrDestroy(int32 operation, void* a, void*)
{
	if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
		return nullptr;
	else
	{
		if (operation == SCHEMA_ALLOC_CREATE)
			return new T();
		if (operation == SCHEMA_ALLOC_DESTROY)
			delete static_cast<T*>(a);
		return nullptr;
	}
}

// The allocator a binding keeps: none for a class that cannot be made by default (abstract, or a constructor only its
// derived classes may call), so polymorphic loading refuses such a class by name instead of failing on CreateInstance.
template <class T>
constexpr SchemaAllocFn SchemaAllocatorOf()
{
	if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
		return nullptr;
	else
		return &SchemaAllocateOrDestroy<T>;
}

template <class Derived, class Base>
int32 SchemaBaseOffset()
{
	alignas(Derived) static char s_Probe[sizeof(Derived)]; // only its address is used
	Derived* d = reinterpret_cast<Derived*>(s_Probe);
	return int32(reinterpret_cast<char*>(static_cast<Base*>(d)) - reinterpret_cast<char*>(d));
}

#define SCHEMA_PRAGMA_PUSH_OFFSETOF                                                                                  \
	_Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
#define SCHEMA_PRAGMA_POP _Pragma("GCC diagnostic pop")

#define SCHEMA_BEGIN_CLASS(ClassName)                                                                                \
	const SchemaClassBinding* ClassName::Schema_StaticBinding()                                                      \
	{                                                                                                                \
		static const SchemaClassBinding* s_pBinding = Schema_BuildBinding();                                         \
		return s_pBinding;                                                                                           \
	}                                                                                                                \
	static CSchemaStaticRegistration s_SchemaRegistration_##ClassName(&ClassName::Schema_StaticBinding);             \
	const SchemaClassBinding* ClassName::Schema_BuildBinding()                                                       \
	{                                                                                                                \
		using SchemaThisClass [[maybe_unused]] = ClassName;                                                          \
		CSchemaClassBuilder schemaBuilder(#ClassName, int32(sizeof(ClassName)), int32(alignof(ClassName)),           \
			SchemaAllocatorOf<ClassName>(), std::is_abstract_v<ClassName>);                                         \
		if constexpr (std::is_polymorphic_v<ClassName>)                                                              \
			schemaBuilder.SetFlags(SCHEMA_CF_POLYMORPHIC, 0);                                                        \
		SCHEMA_PRAGMA_PUSH_OFFSETOF

#define SCHEMA_FIELD(member, ...)                                                                                    \
	schemaBuilder.AddField(#member, int32(offsetof(SchemaThisClass, member)),                                        \
		SchemaTypeOf<std::remove_cv_t<decltype(SchemaThisClass::member)>>(), {__VA_ARGS__});
// A field whose schema type is given rather than deduced (atomic types: colours, maps, handles, ...).
#define SCHEMA_FIELD_AS(member, schemaType, ...)                                                                     \
	schemaBuilder.AddField(#member, int32(offsetof(SchemaThisClass, member)), schemaType, {__VA_ARGS__});
#define SCHEMA_BASE(BaseName)                                                                                        \
	schemaBuilder.AddBase(SchemaBaseOffset<SchemaThisClass, BaseName>(), BaseName::Schema_StaticBinding());
#define SCHEMA_CLASS_METADATA(...) schemaBuilder.AddMetadata({__VA_ARGS__});
// Flags to set and to clear, e.g. SCHEMA_CLASS_FLAGS(0, SCHEMA_CF_ALLOW_ALLOC) for a record never made by name.
#define SCHEMA_CLASS_FLAGS(set, clear) schemaBuilder.SetFlags(set, clear);
// The module that declares the class (the global scope's name when not given).
#define SCHEMA_CLASS_MODULE(moduleName) schemaBuilder.SetModuleName(moduleName);
#define SCHEMA_END_CLASS()                                                                                           \
	SCHEMA_PRAGMA_POP                                                                                                \
	return schemaBuilder.Finish();                                                                                   \
	}

#define SCHEMA_BEGIN_ENUM(EnumName)                                                                                  \
	static CSchemaStaticRegistration s_SchemaEnumRegistration_##EnumName(                                            \
		+[]() { return Schema_EnumBinding(static_cast<EnumName*>(nullptr)); });                                     \
	const SchemaEnumBinding* Schema_EnumBinding(EnumName*)                                                           \
	{                                                                                                                \
		static const SchemaEnumBinding* s_pBinding = [] {                                                            \
			CSchemaEnumBuilder schemaBuilder(#EnumName, int32(sizeof(EnumName)));
#define SCHEMA_ENUMERATOR(name, value, ...) schemaBuilder.AddEnumerator(name, int64(value), {__VA_ARGS__});
#define SCHEMA_ENUM_METADATA(...) schemaBuilder.AddMetadata({__VA_ARGS__});
// Enumerators are bits that combine.
#define SCHEMA_ENUM_IS_FLAGS() schemaBuilder.SetFlags(SCHEMA_EF_IS_FLAGS);
#define SCHEMA_END_ENUM()                                                                                            \
	return schemaBuilder.Finish();                                                                                   \
	}();                                                                                                             \
	return s_pBinding;                                                                                               \
	}

// ---- type deduction ----

// Collection accessor of a container V (CUtlVector, its fixed-growable form, CUtlLeanVector): 0 the count; 1 and 2
// the address of element a; 3 swaps elements a and b; 4 inserts b default elements before a; 5 removes b elements
// at a; 6 sets the count to a. Operations 3-6 answer the container. An index or count outside the container, or an
// unknown operation, answers -1 and changes nothing.
template <class V>
int64 SchemaContainerCollectionOps(int32 operation, void* collection, int32 a, int32 b)
{
	V& v = *static_cast<V*>(collection);
	const int64 count = v.Count();
	const int64 self = int64(reinterpret_cast<intptr_t>(&v));
	switch (operation)
	{
	case 0:
		return count;
	case 1:
	case 2:
		if (a < 0 || a >= count)
			return -1;
		return int64(reinterpret_cast<intptr_t>(&v[a]));
	case 3:
	{
		if (a < 0 || a >= count || b < 0 || b >= count)
			return -1;
		auto tmp(std::move(v[a]));
		v[a] = std::move(v[b]);
		v[b] = std::move(tmp);
		return self;
	}
	case 4:
		if (a < 0 || a > count || b < 0 || count + b > UTL_MAX_VECTOR_COUNT)
			return -1;
		if constexpr (requires { v.InsertMultipleBefore(a, b); })
			v.InsertMultipleBefore(a, b);
		else
			for (int32 i = 0; i < b; ++i)
				v.InsertBefore(a);
		return self;
	case 5:
		if (a < 0 || b < 0 || int64(a) + b > count)
			return -1;
		v.RemoveMultiple(a, b);
		return self;
	case 6:
		if (a < 0)
			return -1;
		v.SetCount(a);
		return self;
	default:
		return -1;
	}
}

template <class T>
int64 SchemaVectorCollectionOps(int32 operation, void* collection, int32 a, int32 b)
{
	return SchemaContainerCollectionOps<CUtlVector<T>>(operation, collection, a, b);
}

// The element access the schema system's tables give vectors of 32-bit integers and of floats.
inline int64 SchemaVectorAccess(int32 operation, CUtlVector<int32>* vector, int32 a, int32 b)
{
	return SchemaVectorCollectionOps<int32>(operation, vector, a, b);
}
inline int64 SchemaVectorAccess(int32 operation, CUtlVector<float>* vector, int32 a, int32 b)
{
	return SchemaVectorCollectionOps<float>(operation, vector, a, b);
}

// The accessor the schema system uses for a vector of strings.
int64 StringVectorCollectionOps(int32 operation, CUtlVector<CUtlString>* vector, int32 a, int32 b);

template <class T>
const CSchemaType* SchemaTypeOf();

namespace SchemaDetail
{
template <class T>
constexpr SchemaBuiltinKind_t BuiltinKindOf()
{
	if constexpr (std::is_same_v<T, bool>)
		return SCHEMA_BUILTIN_BOOL;
	else if constexpr (std::is_same_v<T, CUtlString>)
		return SCHEMA_BUILTIN_STRING;
	else if constexpr (std::is_same_v<T, char>)
		return SCHEMA_BUILTIN_CHAR;
	else if constexpr (std::is_floating_point_v<T>)
		return sizeof(T) == 4 ? SCHEMA_BUILTIN_FLOAT32 : SCHEMA_BUILTIN_FLOAT64;
	else if constexpr (std::is_integral_v<T>)
	{
		constexpr bool s = std::is_signed_v<T>;
		switch (sizeof(T))
		{
		case 1:
			return s ? SCHEMA_BUILTIN_INT8 : SCHEMA_BUILTIN_UINT8;
		case 2:
			return s ? SCHEMA_BUILTIN_INT16 : SCHEMA_BUILTIN_UINT16;
		case 4:
			return s ? SCHEMA_BUILTIN_INT32 : SCHEMA_BUILTIN_UINT32;
		default:
			return s ? SCHEMA_BUILTIN_INT64 : SCHEMA_BUILTIN_UINT64;
		}
	}
	else
		return SCHEMA_BUILTIN_NONE;
}

template <class T>
const SchemaClassBinding* ClassGetter()
{
	return T::Schema_StaticBinding();
}

template <class T>
const SchemaEnumBinding* EnumGetter()
{
	return Schema_EnumBinding(static_cast<T*>(nullptr));
}

template <class T>
const SchemaClassBinding* DynamicClass(const void* object)
{
	return object ? static_cast<const T*>(object)->Schema_GetBinding() : nullptr;
}

template <class T>
const void* MostDerived(const void* object)
{
	if constexpr (std::is_polymorphic_v<T>)
		return object ? dynamic_cast<const void*>(static_cast<const T*>(object)) : nullptr;
	else
		return object;
}

template <class T>
void DeleteObject(void* object)
{
	delete static_cast<T*>(object);
}

template <class T>
struct Deduce
{
	static CSchemaType Make()
	{
		CSchemaType t;
		t.m_nSize = int32(sizeof(T));
		t.m_nAlignment = uint8(alignof(T));
		if constexpr (BuiltinKindOf<T>() != SCHEMA_BUILTIN_NONE)
			static_assert(sizeof(T) == 0, "built-in types come from GetSchemaBuiltinType");
		else if constexpr (SchemaDeclaredEnum<T>)
		{
			t.m_nCategory = SCHEMA_TYPE_DECLARED_ENUM;
			t.m_pfnEnum = &EnumGetter<T>;
		}
		else if constexpr (SchemaDeclaredClass<T>)
		{
			t.m_nCategory = SCHEMA_TYPE_DECLARED_CLASS;
			t.m_pfnClass = &ClassGetter<T>;
		}
		else
			static_assert(sizeof(T) == 0, "this member type is not known to the schema registry");
		return t;
	}
};

template <class T>
struct Deduce<T*>
{
	static_assert(SchemaDeclaredClass<T>, "pointer fields must point to registered classes");
	static CSchemaType Make()
	{
		CSchemaType t;
		t.m_nCategory = SCHEMA_TYPE_POINTER;
		t.m_nSize = int32(sizeof(T*));
		t.m_nAlignment = uint8(alignof(T*));
		t.m_pElementType = SchemaTypeOf<T>();
		t.m_pfnClass = &ClassGetter<T>;
		t.m_pfnDynamicClass = &DynamicClass<T>;
		t.m_pfnMostDerived = &MostDerived<T>;
		t.m_pfnDelete = &DeleteObject<T>;
		return t;
	}
};

template <class T, std::size_t N>
struct Deduce<T[N]>
{
	static CSchemaType Make()
	{
		CSchemaType t;
		t.m_nCategory = SCHEMA_TYPE_FIXED_ARRAY;
		t.m_nSize = int32(sizeof(T[N]));
		t.m_nAlignment = uint8(alignof(T));
		t.m_nElementCount = int32(N);
		t.m_pElementType = SchemaTypeOf<std::remove_cv_t<T>>();
		return t;
	}
};

template <class T>
struct Deduce<CUtlVector<T>>
{
	static CSchemaType Make()
	{
		CSchemaType t;
		t.m_nCategory = SCHEMA_TYPE_ATOMIC_COLLECTION;
		t.m_nSize = int32(sizeof(CUtlVector<T>));
		t.m_nAlignment = uint8(alignof(CUtlVector<T>));
		t.m_pElementType = SchemaTypeOf<T>();
		if constexpr (std::is_same_v<T, CUtlString>)
			t.m_pfnCollectionOps = [](int32 op, void* c, int32 a, int32 b) {
				return StringVectorCollectionOps(op, static_cast<CUtlVector<CUtlString>*>(c), a, b);
			};
		else
			t.m_pfnCollectionOps = &SchemaVectorCollectionOps<T>;
		return t;
	}
};
} // namespace SchemaDetail

template <class T>
const CSchemaType* SchemaTypeOf()
{
	if constexpr (SchemaDetail::BuiltinKindOf<T>() != SCHEMA_BUILTIN_NONE)
		return GetSchemaBuiltinType(SchemaDetail::BuiltinKindOf<T>());
	else
	{
		static const CSchemaType s_Type = SchemaDetail::Deduce<T>::Make();
		return &s_Type;
	}
}
