// A program that ends with elements still alive, as a tool that keeps its document to the end does. Their class, when
// an element of it is destroyed, calls into a registry of its own that is made on first use, after the process-wide
// data model was: at exit that registry goes before the model. So the model's end must hand no element to its class,
// neither a live one nor one that an undo record keeps hidden. CTest takes the exit code: 0 passes, 3 says an element
// reached its class after the registry was gone. Under the leak checker the elements' memory must stay reachable.
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>

#include <unistd.h>
#include <vector>

namespace
{
// Trivially destructible, so it can be read at any moment of the exit.
bool g_bRegistryGone = false;

struct Registry_t
{
	std::vector<const void*> m_Members;
	~Registry_t() { g_bRegistryGone = true; }
};

Registry_t& GetRegistry()
{
	static Registry_t s_Registry;
	return s_Registry;
}

// Larger than the element pools' blocks, so its memory comes from the general heap; it owns a heap block as well.
class CRegisteredElement : public CDmElement
{
public:
	CRegisteredElement(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,
		DmFileHandle_t file)
		: CDmElement(handle, typeName, id, name, file)
	{
	}
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }
	bool IsA(CUtlSymbolLarge type) const override
	{
		return (type.IsValid() && type == s_TypeSymbol) || !type.IsValid() || type == CDmElement::GetStaticTypeSymbol();
	}
	void OnConstruction() override
	{
		GetRegistry().m_Members.push_back(this);
		m_pOwned = new int[256]();
	}
	void OnDestruction() override
	{
		if (g_bRegistryGone)
			_exit(3);
		std::vector<const void*>& members = GetRegistry().m_Members;
		for (size_t i = 0; i < members.size(); ++i)
			if (members[i] == this)
				members.erase(members.begin() + long(i));
		delete[] m_pOwned;
		m_pOwned = nullptr;
	}

private:
	static inline CUtlSymbolLarge s_TypeSymbol;
	int* m_pOwned = nullptr;
	char m_Padding[2048] = {};
};

IMPLEMENT_ELEMENT_FACTORY_LIST(DmRegisteredElement, CRegisteredElement, CDmElement, 1)
} // namespace

int main()
{
	InstallDmElementFactories();
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("kept.dmx");
	g_pDataModel->SetUndoEnabled(false);
	// A live element of the class, and a plain one whose array attribute owns heap storage.
	g_pDataModel->CreateElement("DmRegisteredElement", "live", file);
	CDmElement* plain = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "plain", file));
	const std::vector<int> values(1000, 7);
	CDmArrayRef<int>(plain->CreateAttribute("values", AT_INT_ARRAY)).CopyArray(values.data(), int(values.size()));
	// One destroyed under undo: hidden, owned by the undo record until the record goes.
	const DmElementHandle_t hidden = g_pDataModel->CreateElement("DmRegisteredElement", "hidden", file);
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("destroy", "destroy");
	g_pDataModel->DestroyElement(hidden);
	g_pDataModel->PopUndo();
	return 0;
}
