// Body groups of a model and the mesh-group mask a list of body-group choices selects.
#include <toolrenderutils/modellib/model.h>

// Compares hashed tokens, not text, so the name is hashed once and the first group with an equal
// token wins. Returns -1 when none matches.
int32 CModel::FindBodyGroupByName(const char* name) const
{
	const CUtlStringToken token(name);
	for (int32 i = 0; i < m_BodyGroups.Count(); ++i)
	{
		if (m_BodyGroups[i].m_NameToken == token)
			return i;
	}
	return -1;
}

// Reads the entry without a range check: rule out the -1 of FindBodyGroupByName before passing its
// result here.
const char* CModel::GetBodyGroupName(int32 index) const
{
	return m_BodyGroups[index].m_Name.Get();
}

int32 CModel::GetBodyGroupChoiceCount(int32 index) const
{
	return index >= 0 && index < m_BodyGroups.Count() ? m_BodyGroups[index].m_ChoiceMasks.Count() : 0;
}

uint64 CModel::GetBodyGroupMask(int32 index) const
{
	return index >= 0 && index < m_BodyGroups.Count() ? m_BodyGroups[index].m_nGroupMask : 0;
}

uint64 CModel::GetBodyGroupChoiceMask(int32 index, int32 choice) const
{
	// The choice count is 0 for an index out of range, so this one test guards both subscripts
	// below.
	if (choice < 0 || choice >= GetBodyGroupChoiceCount(index))
		return 0;
	return m_BodyGroups[index].m_ChoiceMasks[choice];
}

uint8 CModel::GetBodyGroupFlag(int32 index) const
{
	return index >= 0 && index < m_BodyGroups.Count() ? m_BodyGroups[index].m_nFlag : 0;
}

uint64 CModel::ComputeMeshGroupMask(const CUtlVector<BodyGroupChoice_t>& choices, const CModel* model)
{
	// Without a model no group can be consulted, so all 64 mesh-group bits are on.
	if (!model)
		return ~0ull;
	uint64 mask = model->m_nDefaultMeshGroupMask;
	for (const ModelBodyGroup_t& group : model->m_BodyGroups)
	{
		const CGlobalSymbol symbol = FindGlobalSymbol(group.m_Name.Get());
		int32 choice = 0;
		for (const BodyGroupChoice_t& entry : choices)
		{
			// The first entry naming the group decides; later duplicates are ignored.
			if (entry.m_Name == symbol)
			{
				choice = entry.m_nChoice;
				break;
			}
		}
		if (choice >= group.m_ChoiceMasks.Count())
			choice = 0;
		// A negative choice selects no bits (and so does a group without choices).
		const uint64 chosen = choice >= 0 && choice < group.m_ChoiceMasks.Count() ? group.m_ChoiceMasks[choice] : 0;
		// Clears the group's own bits, then sets the chosen ones: mask 0x7, group mask 0x6 and
		// chosen 0x4 give 0x1 | 0x4 = 0x5.
		mask = (mask & ~group.m_nGroupMask) | chosen;
	}
	return mask;
}
