// Element factories and their static registrations.
#pragma once

#include <datamodel/dmelement.h>

class IDmElementFactoryListener
{
public:
	virtual void OnElementCreated(CDmElement* pElement) = 0;

protected:
	virtual ~IDmElementFactoryListener() = default;
};

// Elements are made with new: the data model deletes what is left at its own destruction without the factory,
// which may be gone by then.
class IDmElementFactory
{
public:
	virtual CDmElement* Create(DmElementHandle_t handle, const char* typeName, const char* name, DmFileHandle_t file,
		const DmElementId_t& id) = 0;
	virtual void Destroy(DmElementHandle_t handle) = 0;
	virtual void AddListener(IDmElementFactoryListener* pListener) = 0;
	virtual void RemoveListener(IDmElementFactoryListener* pListener) = 0;
	virtual void NotifyListeners(CDmElement* pElement) = 0;

protected:
	virtual ~IDmElementFactory() = default;
};

// Base of every registered factory.
class CDmElementFactoryInternal : public IDmElementFactory
{
public:
	virtual void SetTypeSymbol(CUtlSymbolLarge symbol) = 0;
	virtual bool IsAbstract() const = 0;
	virtual CUtlSymbolLarge GetTypeSymbol() const = 0;
	virtual CUtlSymbolLarge GetBaseTypeSymbol() const = 0;

	void Destroy(DmElementHandle_t handle) override;
	void AddListener(IDmElementFactoryListener* pListener) override;
	void RemoveListener(IDmElementFactoryListener* pListener) override;
	void NotifyListeners(CDmElement* pElement) override;

protected:
	CUtlVector<IDmElementFactoryListener*> m_Listeners;
};

// One static object per element class. T provides GetStaticTypeSymbol/SetTypeSymbol and, through BaseClass, its
// base element class (CDmElement has none).
template <class T, class Base = void>
class CDmElementFactory : public CDmElementFactoryInternal
{
public:
	explicit CDmElementFactory(const char* typeName) : m_pTypeName(typeName) {}

	CDmElement* Create(DmElementHandle_t handle, const char* /*typeName*/, const char* name, DmFileHandle_t file,
		const DmElementId_t& id) override
	{
		// The element always carries the type name of its class's factory.
		return new T(handle, m_pTypeName, id, name, file);
	}
	void SetTypeSymbol(CUtlSymbolLarge symbol) override { T::SetTypeSymbol(symbol); }
	bool IsAbstract() const override { return false; }
	CUtlSymbolLarge GetTypeSymbol() const override { return T::GetStaticTypeSymbol(); }
	CUtlSymbolLarge GetBaseTypeSymbol() const override
	{
		if constexpr (std::is_void_v<Base>)
			return CUtlSymbolLarge();
		else
		{
			const CUtlSymbolLarge base = Base::GetStaticTypeSymbol();
			return base == T::GetStaticTypeSymbol() ? CUtlSymbolLarge() : base;
		}
	}

private:
	const char* m_pTypeName;
};

// The factory of an abstract element class: it has a place in the type tree and answers type queries, but creates
// nothing.
template <class T, class Base = void>
class CDmAbstractElementFactory : public CDmElementFactoryInternal
{
public:
	CDmElement* Create(DmElementHandle_t, const char*, const char*, DmFileHandle_t, const DmElementId_t&) override
	{
		return nullptr;
	}
	void SetTypeSymbol(CUtlSymbolLarge symbol) override { T::SetTypeSymbol(symbol); }
	bool IsAbstract() const override { return true; }
	CUtlSymbolLarge GetTypeSymbol() const override { return T::GetStaticTypeSymbol(); }
	CUtlSymbolLarge GetBaseTypeSymbol() const override
	{
		if constexpr (std::is_void_v<Base>)
			return CUtlSymbolLarge();
		else
		{
			const CUtlSymbolLarge base = Base::GetStaticTypeSymbol();
			return base == T::GetStaticTypeSymbol() ? CUtlSymbolLarge() : base;
		}
	}
};

// The built-in fallback: a plain CDmElement carrying the type name asked for.
class CDmElementFactoryDefault : public IDmElementFactory
{
public:
	CDmElement* Create(DmElementHandle_t handle, const char* typeName, const char* name, DmFileHandle_t file,
		const DmElementId_t& id) override;
	void Destroy(DmElementHandle_t handle) override;
	void AddListener(IDmElementFactoryListener*) override {}
	void RemoveListener(IDmElementFactoryListener*) override {}
	void NotifyListeners(CDmElement*) override {}
};

// Static registration node, linked at the head of list 0 or 1 before main runs.
class CDmElementFactoryHelper
{
public:
	CDmElementFactoryHelper(const char* typeName, CDmElementFactoryInternal* pFactory, int listIndex);

	CDmElementFactoryHelper* GetNext() const { return m_pNext; }
	CDmElementFactoryHelper* GetChild() const { return m_pChild; }
	CDmElementFactoryHelper* GetSibling() const { return m_pSibling; }
	CDmElementFactoryInternal* GetFactory() const { return m_pFactory; }
	const char* GetTypeName() const { return m_pTypeName; }

	static CDmElementFactoryHelper* GetListHead(int listIndex);
	// Inserts child under this node in case-blind name order, after equal names.
	void AddChild(CDmElementFactoryHelper* pChild);

private:
	CDmElementFactoryHelper* m_pNext = nullptr;
	[[maybe_unused]] void* m_pUnused = nullptr; // the record's layout keeps this word
	CDmElementFactoryHelper* m_pChild = nullptr;
	CDmElementFactoryHelper* m_pSibling = nullptr;
	CDmElementFactoryInternal* m_pFactory;
	const char* m_pTypeName;
};

// Installs both registration lists into the data model once; later calls return at once.
void InstallDmElementFactories();
// Forgets that installation ran (tests that build a fresh model).
void ResetDmElementFactoryInstallation();

#define IMPLEMENT_ELEMENT_FACTORY_LIST(lookupName, className, baseClass, listIndex)                                    \
	static CDmElementFactory<className, baseClass> g_##lookupName##_Factory(#lookupName);                               \
	static CDmElementFactoryHelper g_##lookupName##_Helper(#lookupName, &g_##lookupName##_Factory, listIndex);
#define IMPLEMENT_ABSTRACT_ELEMENT_FACTORY_LIST(lookupName, className, baseClass, listIndex)                           \
	static CDmAbstractElementFactory<className, baseClass> g_##lookupName##_Factory;                                   \
	static CDmElementFactoryHelper g_##lookupName##_Helper(#lookupName, &g_##lookupName##_Factory, listIndex);
