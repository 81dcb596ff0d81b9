#include <keyvalues3/typesafezdatafilemanager.h>

#include <plinth0/strtools_path.h>

namespace
{
// Names are interned lower-cased: the table's hash of the lowered text is the name's string token, and equal
// lowered texts are the case-blind match of the name table.
void Lowered(const char* text, CBufferStringN<128>& out)
{
	out.Set(text ? text : "");
	out.ToLowerFast();
}
} // namespace

CZDataRecordNames::CZDataRecordNames() : m_Table(16), m_Indices(32)
{
}

CUtlSymbolLarge CZDataRecordNames::Intern(const char* text)
{
	CBufferStringN<128> lowered;
	Lowered(text, lowered);
	return m_Table.AddString(lowered.Get(), lowered.Length());
}

CUtlSymbolLarge CZDataRecordNames::Find(const char* text) const
{
	if (!text || !*text)
		return CUtlSymbolLarge();
	CBufferStringN<128> lowered;
	Lowered(text, lowered);
	return m_Table.Find(lowered.Get(), lowered.Length());
}

int32 CZDataRecordNames::FindIndex(CUtlSymbolLarge name) const
{
	const int slot = m_Indices.Find(name);
	return slot >= 0 ? m_Indices.Element(slot) : -1;
}

void CZDataRecordNames::SetIndex(CUtlSymbolLarge name, int32 index)
{
	m_Indices.InsertOrReplace(name, index);
}

void CZDataRecordNames::RemoveIndex(CUtlSymbolLarge name)
{
	m_Indices.Remove(name);
}

bool OpenZDataFileGroup(IZDataRebuildNotifier* notifier, ResourceHandle_t file, CBufferString& groupName)
{
	if (!notifier)
		return false;
	const char* path = GetResourceHandleName(file);
	groupName.Format("ZData:%s", path);
	return notifier->OpenFileGroup(groupName.Get(), Z_UnqualifiedFileName(path));
}
