#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmelementframework.h>

#include "dmfactorycache.h"

#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>

#include <cstdint>
#include <cstring>

namespace
{
CDmElementFactoryHelper* s_pLists[2] = {nullptr, nullptr};
bool s_bInstalled = false;

// Direct-mapped by the symbol's text address (symbols are interned, so the address is the symbol). An entry holds
// for the model and the table generation it was found in; generation 0 is never current, so a zeroed entry is empty.
struct FactoryBySymbol_t
{
	const CDataModel* m_pModel;
	const char* m_pText;
	CDmElementFactoryHelper* m_pHelper;
	uint32 m_nGeneration;
};
constexpr int FACTORY_BY_SYMBOL_BITS = 8;
FactoryBySymbol_t s_FactoryBySymbol[1 << FACTORY_BY_SYMBOL_BITS];
uint32 s_nFactoryGeneration = 1;

// The two core registrations: "DmElement" and the alias "DmeElement" share the plain element class.
CDmElementFactory<CDmElement> s_DmElementFactory("DmElement");
CDmElementFactory<CDmElement> s_DmeElementFactory("DmElement");
CDmElementFactoryHelper s_DmElementHelper("DmElement", &s_DmElementFactory, 1);
CDmElementFactoryHelper s_DmeElementHelper("DmeElement", &s_DmeElementFactory, 1);
} // namespace

CDmElementFactoryHelper::CDmElementFactoryHelper(const char* typeName, CDmElementFactoryInternal* pFactory,
	int listIndex)
	: m_pFactory(pFactory), m_pTypeName(typeName)
{
	const int list = listIndex == 0 ? 0 : 1;
	m_pNext = s_pLists[list];
	s_pLists[list] = this;
}

CDmElementFactoryHelper* CDmElementFactoryHelper::GetListHead(int listIndex)
{
	return s_pLists[listIndex == 0 ? 0 : 1];
}

void CDmElementFactoryHelper::AddChild(CDmElementFactoryHelper* pChild)
{
	for (CDmElementFactoryHelper* p = m_pChild; p; p = p->m_pSibling)
		if (p == pChild)
			return; // installed again into a fresh model
	if (!m_pChild || Z_stricmp_fast(pChild->m_pTypeName, m_pChild->m_pTypeName) < 0)
	{
		pChild->m_pSibling = m_pChild;
		m_pChild = pChild;
		return;
	}
	CDmElementFactoryHelper* pAfter = m_pChild;
	while (pAfter->m_pSibling && Z_stricmp_fast(pAfter->m_pSibling->m_pTypeName, pChild->m_pTypeName) <= 0)
		pAfter = pAfter->m_pSibling;
	pChild->m_pSibling = pAfter->m_pSibling;
	pAfter->m_pSibling = pChild;
}

void CDmElementFactoryInternal::Destroy(DmElementHandle_t handle)
{
	if (CDmElement* pElement = g_pDataModel->GetElement(handle))
		delete pElement;
}

void CDmElementFactoryInternal::AddListener(IDmElementFactoryListener* pListener)
{
	if (pListener && m_Listeners.Find(pListener) < 0)
		m_Listeners.AddToTail(pListener);
}

void CDmElementFactoryInternal::RemoveListener(IDmElementFactoryListener* pListener)
{
	const int i = m_Listeners.Find(pListener);
	if (i >= 0)
		m_Listeners.Remove(i);
}

void CDmElementFactoryInternal::NotifyListeners(CDmElement* pElement)
{
	for (int i = 0; i < m_Listeners.Count(); ++i)
		m_Listeners[i]->OnElementCreated(pElement);
}

CDmElement* CDmElementFactoryDefault::Create(DmElementHandle_t handle, const char* typeName, const char* name,
	DmFileHandle_t file, const DmElementId_t& id)
{
	return new CDmElement(handle, typeName, id, name, file);
}

void CDmElementFactoryDefault::Destroy(DmElementHandle_t handle)
{
	if (CDmElement* pElement = g_pDataModel->GetElement(handle))
		delete pElement;
}

int CDataModel::FindFactoryIndex(const char* typeName, bool* pFound) const
{
	int lo = 0, hi = m_Factories.Count();
	while (lo < hi)
	{
		const int mid = (lo + hi) / 2;
		const int cmp = Z_stricmp_fast(m_Factories[mid].m_pName, typeName);
		if (cmp == 0)
		{
			*pFound = true;
			return mid;
		}
		if (cmp < 0)
			lo = mid + 1;
		else
			hi = mid;
	}
	*pFound = false;
	return lo;
}

CDmElementFactoryHelper* FactoryForTypeSymbol(const CDataModel& model, CUtlSymbolLarge typeSymbol)
{
	const char* text = typeSymbol.String();
	const uintptr_t key = reinterpret_cast<uintptr_t>(text);
	FactoryBySymbol_t& entry =
		s_FactoryBySymbol[(key * 0x9E3779B97F4A7C15ull) >> (64 - FACTORY_BY_SYMBOL_BITS)];
	if (entry.m_pText == text && entry.m_pModel == &model && entry.m_nGeneration == s_nFactoryGeneration)
		return entry.m_pHelper;
	CDmElementFactoryHelper* pHelper = model.GetElementFactory(text);
	entry = FactoryBySymbol_t{&model, text, pHelper, s_nFactoryGeneration};
	return pHelper;
}

void ForgetFactoriesByTypeSymbol()
{
	// Wrapping back to 0 would make zeroed entries current: start over at 1 with every entry cleared.
	if (++s_nFactoryGeneration == 0)
	{
		std::memset(s_FactoryBySymbol, 0, sizeof(s_FactoryBySymbol));
		s_nFactoryGeneration = 1;
	}
}

void CDataModel::AddElementFactory(CDmElementFactoryHelper* pRegistration)
{
	if (!pRegistration || !pRegistration->GetTypeName())
		return;
	const char* name = pRegistration->GetTypeName();
	m_FactoryMemo = FactoryMemo_t();
	ForgetFactoriesByTypeSymbol();
	bool bFound = false;
	const int index = FindFactoryIndex(name, &bFound);
	if (bFound)
	{
		m_Factories[index].m_pHelper = pRegistration;
		Msg("Factory for element type '%s' already exists (Check your IMPLEMENT_ELEMENT_FACTORY macros for "
			"duplicate lookupNames)\n",
			name);
		return;
	}
	const size_t len = std::strlen(name);
	char* pCopy = new char[len + 1];
	std::memcpy(pCopy, name, len + 1);
	m_Factories.InsertBefore(index, FactoryEntry_t{pCopy, pRegistration});
}

CDmElementFactoryHelper* CDataModel::GetElementFactory(const char* typeName) const
{
	if (!typeName)
		return nullptr;
	// Elements are made of the same type many times over: the entry found last is tried first.
	if (m_FactoryMemo.m_pStoredName && Z_stricmp_fast(m_FactoryMemo.m_pStoredName, typeName) == 0)
		return m_FactoryMemo.m_pHelper;
	bool bFound = false;
	const int index = FindFactoryIndex(typeName, &bFound);
	if (!bFound)
		return nullptr;
	m_FactoryMemo.m_pStoredName = m_Factories[index].m_pName;
	m_FactoryMemo.m_pHelper = m_Factories[index].m_pHelper;
	return m_FactoryMemo.m_pHelper;
}

const char* CDataModel::GetFactoryTypeName(int index) const
{
	return m_Factories.IsValidIndex(index) ? m_Factories[index].m_pName : nullptr;
}

void CDataModel::SetDefaultElementFactory(IDmElementFactory* pFactory, bool force)
{
	static CDmElementFactoryDefault s_BuiltIn;
	if (!force && (m_nMode & MODE_USED_DEFAULT_FACTORY))
		return;
	m_pDefaultFactory = pFactory ? pFactory : &s_BuiltIn;
}

void CDataModel::AddFactoryListener(const char* typeName, IDmElementFactoryListener* pListener)
{
	if (typeName)
	{
		if (CDmElementFactoryHelper* pHelper = GetElementFactory(typeName))
			pHelper->GetFactory()->AddListener(pListener);
		return;
	}
	for (int i = 0; i < m_Factories.Count(); ++i)
		m_Factories[i].m_pHelper->GetFactory()->AddListener(pListener);
}

void CDataModel::RemoveFactoryListener(const char* typeName, IDmElementFactoryListener* pListener)
{
	if (typeName)
	{
		if (CDmElementFactoryHelper* pHelper = GetElementFactory(typeName))
			pHelper->GetFactory()->RemoveListener(pListener);
		return;
	}
	for (int i = 0; i < m_Factories.Count(); ++i)
		m_Factories[i].m_pHelper->GetFactory()->RemoveListener(pListener);
}

void InstallDmElementFactories()
{
	if (s_bInstalled)
		return;
	s_bInstalled = true;
	for (CDmElementFactoryHelper* p = s_pLists[0]; p; p = p->GetNext())
	{
		g_pDataModel->AddElementFactory(p);
		p->GetFactory()->SetTypeSymbol(g_pDataModel->GetSymbol(p->GetTypeName()));
	}
	for (CDmElementFactoryHelper* p = s_pLists[1]; p; p = p->GetNext())
	{
		if (g_pDataModel->HasElementFactory(p->GetTypeName()))
			continue;
		g_pDataModel->AddElementFactory(p);
		if (Z_stricmp_fast(p->GetTypeName(), "DmeElement") != 0)
			p->GetFactory()->SetTypeSymbol(g_pDataModel->GetSymbol(p->GetTypeName()));
	}
	if (CDmElementFactoryHelper* pCore = g_pDataModel->GetElementFactory("DmElement"))
		g_pDataModel->SetDefaultElementFactory(pCore->GetFactory(), false);
	for (int list = 0; list < 2; ++list)
	{
		for (CDmElementFactoryHelper* p = s_pLists[list]; p; p = p->GetNext())
		{
			const CUtlSymbolLarge base = p->GetFactory()->GetBaseTypeSymbol();
			if (!base.IsValid())
				continue;
			if (CDmElementFactoryHelper* pParent = g_pDataModel->GetElementFactory(base.String()))
				pParent->AddChild(p);
		}
	}
}

void ResetDmElementFactoryInstallation()
{
	s_bInstalled = false;
}

namespace
{
bool s_bConnected = false;
bool s_bInitialized = false;
} // namespace

bool ConnectElementFramework(CreateInterfaceFn factory)
{
	if (s_bConnected)
		return true;
	if (!g_pDataModel->Connect(factory) || !g_pDmElementFramework->Connect(factory))
		return false;
	InstallDmElementFactories();
	s_bConnected = true;
	return true;
}

int InitElementFramework()
{
	if (s_bInitialized)
		return INIT_OK;
	int result = g_pDataModel->Init();
	if (result != INIT_OK)
		return result;
	result = g_pDmElementFramework->Init();
	if (result != INIT_OK)
		return result;
	s_bInitialized = true;
	return INIT_OK;
}

void ShutdownElementFramework()
{
	g_pDmElementFramework->Shutdown();
	g_pDataModel->Shutdown();
	s_bInitialized = false;
}

void DisconnectElementFramework()
{
	g_pDmElementFramework->Disconnect();
	g_pDataModel->Disconnect();
	s_bConnected = false;
}
