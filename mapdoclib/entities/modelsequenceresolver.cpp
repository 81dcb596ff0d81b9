// Where the sequence list finds its models when nothing else is installed: a "zmdl" name loaded through the tool
// resource system and held while it is listed, and the model shown by an entity's first model helper.
#include "modelhelperinternal.h"

#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/modelhelper.h>
#include <toolrenderutils/modellib/sequence.h>
#include <toolrenderutils/toolmodel.h>

namespace
{
// A model's sequences as the sequence list reads them: each sequence's further names are its activity entries.
class CModelSequenceSource final : public ISequenceNameSource
{
public:
	CModelSequenceSource() = default;
	CModelSequenceSource(const CModelAccess* model, ToolResourceHandle_t handle) : m_pModel(model), m_hResource(handle) {}

	const CModelAccess* m_pModel = nullptr;
	// The reference held while a model named by a key is listed; null for an entity's model.
	ToolResourceHandle_t m_hResource = nullptr;

	int GetSequenceCount() const override { return m_pModel ? m_pModel->GetSequenceCount() : 0; }
	const char* GetSequenceName(int index) const override
	{
		const ISequence* sequence = Sequence(index);
		return sequence ? sequence->GetName() : nullptr;
	}
	bool IsSequenceExcluded(int index) const override
	{
		const ISequence* sequence = Sequence(index);
		return !sequence || sequence->IsHidden() || sequence->IsDelta();
	}
	int GetSequenceExtraNameCount(int index) const override
	{
		const ISequence* sequence = Sequence(index);
		return sequence ? sequence->GetActivityEntryCount() : 0;
	}
	const char* GetSequenceExtraName(int index, int extra) const override
	{
		const ISequence* sequence = Sequence(index);
		return sequence ? sequence->GetActivityName(extra) : nullptr;
	}

private:
	const ISequence* Sequence(int index) const { return m_pModel ? m_pModel->GetSequence(index) : nullptr; }
};

class CModelSequenceResolver final : public ISequenceModelResolver
{
public:
	const ISequenceNameSource* AcquireModel(const char* resourceName) override
	{
		IToolResourceSystem* resources = GetToolResourceSystem();
		if (!resources || !resourceName || !*resourceName || IsUnsafeResourcePath(resourceName))
			return nullptr;
		ToolResourceHandle_t handle = resources->LoadResourceStrong(resourceName, "CSequenceListHelper::GetSequenceNames");
		if (!handle)
			return nullptr;
		const auto* model = static_cast<const CModelAccess*>(resources->GetData(handle));
		if (!model)
		{
			resources->Release(handle);
			return nullptr;
		}
		return new CModelSequenceSource(model, handle);
	}

	void ReleaseModel(const ISequenceNameSource* model) override
	{
		// Only sources made by AcquireModel come back here.
		const auto* source = static_cast<const CModelSequenceSource*>(model);
		if (!source)
			return;
		if (IToolResourceSystem* resources = GetToolResourceSystem(); resources && source->m_hResource)
			resources->Release(source->m_hResource);
		delete source;
	}

	// The answer stays valid until the next call; the sequence list reads each entity's names at once.
	const ISequenceNameSource* GetEntityModel(CMapNode* entity) override
	{
		const CModelAccess* model = GetModelOfNode(entity);
		if (!model)
			return nullptr;
		m_EntityModel = CModelSequenceSource(model, nullptr);
		return &m_EntityModel;
	}

private:
	CModelSequenceSource m_EntityModel;
};
} // namespace

ISequenceModelResolver& GetModelSequenceResolver()
{
	static CModelSequenceResolver s_Resolver;
	return s_Resolver;
}
