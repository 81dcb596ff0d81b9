// The deformer's member "deformer" of the node data: its deformation data as a class table.
#include <mapdoclib/transform/mapdeformer.h>

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/utlstring.h>

void CMapDeformer::SaveNodeDataKV3(CKV3TransferSaveContext* context)
{
	CMapTransform::SaveNodeDataKV3(context);
	if (!context || !ShouldSaveDeformerData())
		return;
	KeyValues3* table = context->GetCurrentValue();
	if (!table || !table->IsTable())
		return;
	KeyValues3* member = table->FindMemberNoHint("deformer");
	if (member)
		ReportTransferError(context, "Double-save to Member '%s'", "deformer");
	else
		member = table->FindOrCreateMember("deformer");
	context->PrepareClassTable(member, CKV3TransferSaveContext::CLASS_KIND_PLAIN, "CLatticeDeformer");
	context->PushValue(member);
	if (context->CheckDepth())
	{
		CUtlString error;
		if (!m_Deformer.SaveToKV3(member, &error))
			ReportTransferError(context, "%s", error.Get() ? error.Get() : "");
	}
	context->PopValue();
	// A member whose save reported an error is not left half written.
	if (!context->IsOk())
		member->SetToNull();
}

void CMapDeformer::LoadNodeDataKV3(CKV3TransferLoadContext* context)
{
	CMapTransform::LoadNodeDataKV3(context);
	if (!context || !ShouldSaveDeformerData())
		return;
	KeyValues3* value = context->GetCurrentValue();
	if (value && value->IsTable())
	{
		if (KeyValues3* member = value->FindMemberNoHint("deformer"))
		{
			context->PushMemberName("deformer");
			context->PushValue(member);
			if (context->CheckDepth())
			{
				// A member that is not a table is reported by the loader itself; data whose points do not fit its
				// divisions is refused, reported here, and leaves the lattice reset.
				CUtlString error;
				if (!m_Deformer.LoadFromKV3(member, member->IsTable() ? &error : nullptr, context) && !error.IsEmpty())
					ReportTransferError(context, "%s", error.Get());
			}
			context->PopValue();
			context->PopMemberName();
			return;
		}
	}
	else if (value && !value->IsNull())
	{
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(value->GetType()));
	}
	// Missing data reads as the defaults.
	KeyValues3 empty;
	empty.SetToEmptyTable();
	m_Deformer.LoadFromKV3(&empty, nullptr, nullptr);
}
