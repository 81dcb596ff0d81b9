// Data access of concrete attributes: how an attribute reads and writes its member in an owner object.
// Owners name their table-root type with static ToolAttrTypeName() (a node class answers its root class);
// ToolAttrOwnerTraits may be specialised to convert the instance's object to the owner.
#pragma once

#include <toolattributes/basetoolattr.h>
#include <toolattributes/toolattrvalues.h>

template <typename Owner>
struct ToolAttrOwnerTraits
{
	static const char* TypeName() { return Owner::ToolAttrTypeName(); }
	static const char* ClassName()
	{
		if constexpr (requires { Owner::ToolAttrClassName(); })
			return Owner::ToolAttrClassName();
		else
			return Owner::ToolAttrTypeName();
	}
	static Owner* FromObject(void* object) { return static_cast<Owner*>(object); }
};

// The owner an instance names, or null when its type token is another class's or it has no object.
template <typename Owner>
Owner* ToolAttrResolveOwner(const HToolAttrTableInstance& instance, uint32 ownerToken)
{
	if (instance.m_nTypeToken != ownerToken || !instance.m_pObject)
		return nullptr;
	return ToolAttrOwnerTraits<Owner>::FromObject(instance.m_pObject);
}

template <typename Owner>
uint32 ToolAttrOwnerToken()
{
	return ToolAttrTypeToken(ToolAttrOwnerTraits<Owner>::TypeName());
}

// Warns about a second modification opened through a get/set access while its first is open.
void ToolAttrWarnNestedModify(const IBaseToolAttr* attribute);

template <typename T>
class IToolAttrConcreteDataAccess
{
public:
	virtual ~IToolAttrConcreteDataAccess() = default;

	// Without an owner nothing is called and the type's zero value is answered.
	virtual ToolAttrGet_t<T> GetValue(const HToolAttrTableInstance& instance) = 0;
	virtual bool CanRead() const = 0;
	virtual bool CanWrite() const = 0;
	// Whether the instance holds a value here: an owner of the class, and for an array element an element at the
	// index. Without one a read answers the zero value, which is nothing to copy, capture or edit in place.
	virtual bool HasValue(const HToolAttrTableInstance& instance) = 0;
	// Opens a value change and answers where to write. Null, with nothing opened, when there is no owner or the
	// modification cannot be opened; EndModify must then not be called.
	virtual T* BeginModify(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute, uint32 flags) = 0;
	// Writes back where needed and closes the value change.
	virtual void EndModify(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute, uint32 flags) = 0;
	// A text value as the owner holds it ("" without an owner), for reads that need no copy of their own; false
	// when this access does not read text through a getter, and GetValue must be used.
	virtual bool ReadText(const HToolAttrTableInstance& /*instance*/, const char** /*out*/) { return false; }
};

template <typename T>
const T& ToolAttrZeroValue()
{
	static const T s_Zero{};
	return s_Zero;
}

// Reads through a getter and writes through a setter; the value is cached while a modification is open, so one
// access (one attribute, shared by all objects) holds one modification at a time: a second one opened while the
// cache is held (from the setter, say) is refused.
template <typename T, typename Owner>
class CToolAttrGetSetAccess final : public IToolAttrConcreteDataAccess<T>
{
	static_assert(ToolAttrReadByValue<T>, "get/set access is for values read by value");
	static constexpr bool IsText = std::is_same_v<T, CUtlString>;

public:
	using Got_t = std::conditional_t<IsText, const char*, T>;
	using Set_t = std::conditional_t<IsText, const char*,
		std::conditional_t<std::is_arithmetic_v<T> || std::is_enum_v<T>, T, const T&>>;
	using Getter_t = Got_t (*)(Owner*);
	using Setter_t = void (*)(Owner*, Set_t);

	CToolAttrGetSetAccess(Getter_t getter, Setter_t setter)
		: m_pfnGetter(getter), m_pfnSetter(setter), m_nOwnerToken(ToolAttrOwnerToken<Owner>())
	{
	}

	ToolAttrGet_t<T> GetValue(const HToolAttrTableInstance& instance) override
	{
		Owner* owner = ToolAttrResolveOwner<Owner>(instance, m_nOwnerToken);
		if (!owner || !m_pfnGetter)
			return T{};
		if constexpr (IsText)
		{
			const char* text = m_pfnGetter(owner);
			return T(text ? text : "");
		}
		else
			return m_pfnGetter(owner);
	}
	bool CanRead() const override { return m_pfnGetter != nullptr; }
	bool CanWrite() const override { return m_pfnSetter != nullptr; }
	bool HasValue(const HToolAttrTableInstance& instance) override
	{
		return ToolAttrResolveOwner<Owner>(instance, m_nOwnerToken) != nullptr;
	}

	bool ReadText(const HToolAttrTableInstance& instance, const char** out) override
	{
		if constexpr (IsText)
		{
			Owner* owner = ToolAttrResolveOwner<Owner>(instance, m_nOwnerToken);
			const char* text = owner && m_pfnGetter ? m_pfnGetter(owner) : nullptr;
			*out = text ? text : "";
			return true;
		}
		else
			return false;
	}

	T* BeginModify(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute, uint32 flags) override
	{
		Owner* owner = ToolAttrResolveOwner<Owner>(instance, m_nOwnerToken);
		if (!owner)
			return nullptr;
		if (m_bModifying)
		{
			ToolAttrWarnNestedModify(attribute);
			return nullptr;
		}
		uint32 id = 0;
		// The pre-change hooks run in here, before the cache is taken: a write they make of this attribute is a
		// nested change of its own, done before this one reads the value.
		instance.BeginValueChangeWithId(&id, attribute, flags);
		m_bModifying = true;
		m_nChangeId = id;
		m_TempValue = GetValue(instance);
		return &m_TempValue;
	}

	void EndModify(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute, uint32 flags) override
	{
		Owner* owner = ToolAttrResolveOwner<Owner>(instance, m_nOwnerToken);
		if (!owner || !m_bModifying)
			return;
		instance.ReleasePendingChangeId(attribute);
		m_nChangeId = 0xffffffffu;
		if (m_pfnSetter)
		{
			if constexpr (IsText)
				m_pfnSetter(owner, m_TempValue.Get());
			else
				m_pfnSetter(owner, m_TempValue);
		}
		// Writes from the post-change hooks are nested changes of their own, not of this cache.
		m_bModifying = false;
		instance.EndValueChange(attribute, flags);
	}

	Getter_t m_pfnGetter;
	Setter_t m_pfnSetter;
	T m_TempValue{};
	uint32 m_nChangeId = 0xffffffffu;
	bool m_bModifying = false;
	uint32 m_nOwnerToken;
};

// Reads through a getter and writes in place through a reference into the owner; an optional hook runs after
// every modification.
template <typename T, typename Owner>
class CToolAttrGetForModifyAccess final : public IToolAttrConcreteDataAccess<T>
{
public:
	using Getter_t = const T& (*)(Owner*);
	using Modify_t = T& (*)(Owner*);
	using OnModified_t = void (*)(Owner*);

	CToolAttrGetForModifyAccess(Getter_t getter, Modify_t getForModify, OnModified_t onModified = nullptr)
		: m_pfnGetter(getter), m_pfnGetForModify(getForModify), m_pfnOnModified(onModified),
		  m_nOwnerToken(ToolAttrOwnerToken<Owner>())
	{
	}

	ToolAttrGet_t<T> GetValue(const HToolAttrTableInstance& instance) override
	{
		Owner* owner = ToolAttrResolveOwner<Owner>(instance, m_nOwnerToken);
		if (!owner || !m_pfnGetter)
			return ToolAttrZeroValue<T>();
		return m_pfnGetter(owner);
	}
	bool CanRead() const override { return m_pfnGetter != nullptr; }
	bool CanWrite() const override { return m_pfnGetForModify != nullptr; }
	bool HasValue(const HToolAttrTableInstance& instance) override
	{
		return ToolAttrResolveOwner<Owner>(instance, m_nOwnerToken) != nullptr;
	}

	T* BeginModify(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute, uint32 flags) override
	{
		Owner* owner = ToolAttrResolveOwner<Owner>(instance, m_nOwnerToken);
		if (!owner || !m_pfnGetForModify)
			return nullptr;
		instance.BeginValueChange(attribute, flags);
		return &m_pfnGetForModify(owner);
	}

	void EndModify(const HToolAttrTableInstance& instance, IBaseToolAttr* attribute, uint32 flags) override
	{
		Owner* owner = ToolAttrResolveOwner<Owner>(instance, m_nOwnerToken);
		if (!owner || !m_pfnGetForModify)
			return;
		if (m_pfnOnModified)
			m_pfnOnModified(owner);
		instance.EndValueChange(attribute, flags);
	}

	Getter_t m_pfnGetter;
	Modify_t m_pfnGetForModify;
	OnModified_t m_pfnOnModified;
	uint32 m_nOwnerToken;
};
