// The markup attributes of nodes as smart-prop attribute tables, and the scopes a smart-prop evaluation of a node
// reads: the node's own, those of its ancestors and those of the instances it is seen through.
#include <mapdoclib/nodes/mapnode.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <smartprops/smartpropattributetable.h>
#include <smartprops/smartpropevaluationcontext.h>

void CMapNode::GetMarkupAttributeTable(CSmartPropAttributeTable* out) const
{
	out->RemoveAll();
	if (!m_pMarkupAttributes || !m_pMarkupAttributes->IsTable())
		return;
	CKV3TransferLoadContext context;
	context.PushValue(m_pMarkupAttributes);
	out->Load(&context);
	context.PopValue();
}

void CMapNode::SetMarkupAttributeTable(const CSmartPropAttributeTable& table)
{
	if (!m_pMarkupAttributes)
		m_pMarkupAttributes = new KeyValues3;
	m_pMarkupAttributes->SetToEmptyTable();
	if (table.IsEmpty())
		return;
	CKV3TransferSaveContext context;
	context.PushValue(m_pMarkupAttributes);
	table.Save(&context);
	context.PopValue();
}

void CMapNode::CollectAttributeScopes(const CMapNode* node, int32 mode, const CMapInstancePath* path,
	CSmartPropEvaluationContext* out)
{
	if (!node || !out)
		return;
	CSmartPropAttributeTable table;
	node->GetMarkupAttributeTable(&table);
	out->AddAttributeScope(table, false);
	if (mode == 1)
	{
		for (const CMapNode* ancestor = node->GetParent(); ancestor; ancestor = ancestor->GetParent())
		{
			ancestor->GetMarkupAttributeTable(&table);
			out->AddAttributeScope(table, true);
		}
	}
	if (path)
	{
		for (int i = 0; i < path->Count(); ++i)
		{
			(*path)[i]->GetMarkupAttributeTable(&table);
			out->AddAttributeScope(table, false);
		}
	}
}
