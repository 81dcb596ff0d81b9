// The stored forms of selection-set contents.
#include <mapdoclib/selection/selectiondataelements.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/selection/objectselectionset.h>

// Stores an object selection as a data model element holding an array of node handles, and turns
// it back into a set: CreateSelectionSet makes a new one, ApplyToSelectionSet refills an existing
// one.
IMPLEMENT_ELEMENT_FACTORY_LIST(CSelectionSetDataElement, CSelectionSetDataElement, CDmElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CObjectSelectionSetDataElement, CObjectSelectionSetDataElement, CSelectionSetDataElement, 0)

void CObjectSelectionSetDataElement::OnConstruction()
{
	CDmAttribute* attribute = AddExternalAttribute("selectedObjects", AT_ELEMENT_ARRAY, &m_SelectedObjects);
	if (attribute && g_pDataModel && g_pDataModel->HasElementFactory("CMapNode"))
		attribute->SetElementTypeSymbol(g_pDataModel->GetSymbol("CMapNode"));
}

ISelectionSet* CObjectSelectionSetDataElement::CreateSelectionSet()
{
	auto* set = new CObjectSelectionSet;
	ApplyToSelectionSet(set);
	return set;
}

void CObjectSelectionSetDataElement::ApplyToSelectionSet(CObjectSelectionSet* set)
{
	CUtlVector<CMapNode*> nodes;
	for (DmElementHandle_t handle : m_SelectedObjects)
	{
		// Handles that do not resolve to a map node are left out, so the set may end up smaller
		// than the stored array.
		if (CMapNode* node = g_pDataModel->GetElement<CMapNode>(handle))
			nodes.AddToTail(node);
	}
	set->AddRef();
	if (!set->IsEmpty())
		set->RemoveAll();
	set->ModifySelection(nodes.Base(), nodes.Count(), SELECTION_MODE_ADD, 0);
	// Done after the items are in, since the pivot depends on them.
	set->RecenterPivot();
	set->Release();
}

void LinkSelectionDataElements()
{
}
