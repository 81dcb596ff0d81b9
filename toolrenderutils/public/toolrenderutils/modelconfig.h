// A model's configurations as the tools apply them: named lists of elements that the model resource carries. An
// element is outside code; applying a configuration runs its elements, which fill a configuration result (a material
// group, body-group choices and a tint for the model itself, settings for the other attached models, and the models
// to attach), and collecting asks the elements for their per-name states.
#pragma once

#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlsymbol.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/modellib/modelstate.h>

struct ModelConfigList_t;
struct ModelConfigAttachedModel_t;

// What a configuration imposes on one model and on the other attached models.
struct ModelConfigSettings_t
{
	bool m_bHasMaterialGroup = false;
	CUtlString m_sMaterialGroup;
	int32 m_nMaterialGroupValue = 0;
	bool m_bHasBodyGroupChoices = false;
	CBodyGroupChoices m_BodyGroupChoices;
	// Emptied on reset, not read here.
	CUtlVector<int32> m_Unread;
	bool m_bHasTintColor = false;
	// Bytes red, green, blue, alpha.
	uint8 m_TintColor[4] = {255, 255, 255, 255};
	// Choices for the other attached models.
	bool m_bHasOtherBodyGroupChoices = false;
	CBodyGroupChoices m_OtherBodyGroupChoices;
	// Material-group names for the other attached models.
	bool m_bHasOtherMaterialGroups = false;
	CUtlVector<CUtlString> m_OtherMaterialGroups;

	// Material group empty and unset, choices cleared and unset, tint white and unset, names cleared.
	void Reset();
};

// The filled result of one configuration: the settings and the models to attach (owned, freed on reset).
struct ModelConfigResult_t : ModelConfigSettings_t
{
	ModelConfigResult_t() = default;
	~ModelConfigResult_t() { Reset(); }
	ModelConfigResult_t(const ModelConfigResult_t&) = delete;
	ModelConfigResult_t& operator=(const ModelConfigResult_t&) = delete;

	CUtlVector<ModelConfigAttachedModel_t*> m_AttachedModels;
	bool m_bFlag = false;

	void Reset();
};

// Attach modes of an attached model.
enum ModelConfigAttachMode_t : int32
{
	MODEL_CONFIG_ATTACH_TO_POINT = 0, // to a bone or attachment of the target
	MODEL_CONFIG_KEEP_TARGET_TRANSFORM = 1,
	MODEL_CONFIG_FOLLOW_TARGET_POSE = 2, // takes its pose from the target
};

// One model a configuration attaches, and where.
struct ModelConfigAttachedModel_t
{
	// The resource name of the model to attach.
	CUtlString m_sModel;
	Vector m_vOffset{0.0f, 0.0f, 0.0f};
	QAngle m_OffsetAngles{0.0f, 0.0f, 0.0f};
	// The bone or attachment of the target.
	CUtlString m_sTargetPoint;
	int32 m_nAttachMode = MODEL_CONFIG_ATTACH_TO_POINT;
	// Takes the flex weights of its target.
	bool m_bInheritFlex = false;
	// For the attached model itself, and for the others.
	ModelConfigSettings_t m_Settings;
	// -1: the owner (or the host); else an index into the owner's attached instances.
	int32 m_nTargetIndex = -1;
	// The attachment of the attached model that lands on the target point (may be empty).
	CUtlString m_sOwnAttachment;
	// Comma-separated body groups to switch on in the other attached models (when no choices are given for them).
	CUtlString m_sOtherBodyGroupNames;
	// Comma-separated material groups for the other attached models (when no names are given for them).
	CUtlString m_sOtherMaterialGroupNames;
};

// What an element's application gets: the data table, the list, the result to fill and the table for its output.
struct ModelConfigApplyContext_t
{
	const KeyValues3* m_pData = nullptr;
	const ModelConfigList_t* m_pList = nullptr;
	ModelConfigResult_t* m_pResult = nullptr;
	KeyValues3* m_pOutput = nullptr;
};

// What an element's collection fills: a state (0, 1 or 2) per name and two overall states.
struct ModelConfigCollectContext_t
{
	ModelConfigCollectContext_t() : m_Names(0, 16, false) {}

	const KeyValues3* m_pData = nullptr;
	CUtlSymbolTable m_Names;
	// By symbol of m_Names.
	CUtlVector<int32> m_States;
	int32 m_nOverallStates[2] = {};
};

class IModelConfigElement
{
public:
	virtual ~IModelConfigElement() = default;
	virtual void Initialize(const char* text, int32 index, int32 reserved) = 0;
	// False when the element fails (the result is then dropped).
	virtual bool Apply(ModelConfigApplyContext_t& context) = 0;
	virtual void Collect(ModelConfigCollectContext_t& context) = 0;
};

struct ModelConfig_t
{
	CUtlString m_sName;
	bool m_bInitialized = false;
	// Owned by the list's owner.
	CUtlVector<IModelConfigElement*> m_Elements;
};

struct ModelConfigList_t
{
	CUtlVector<ModelConfig_t*> m_Configs;
};

// 0: the list has no configuration of that name; 1: an element failed (the result emptied); 2: applied.
int32 ApplyNamedConfiguration(const ModelConfigList_t* list, const char* name, const KeyValues3* data,
	ModelConfigResult_t& result, KeyValues3& output);

// The merged states of the configurations applied for a host: per name and overall, each the largest collected.
struct ModelConfigMergedStates_t
{
	ModelConfigMergedStates_t() : m_Names(0, 16, false) {}

	CUtlSymbolTable m_Names;
	CUtlVector<int32> m_States;
	int32 m_nOverallStates[2] = {};

	void Clear();
	// 0 for a name without state.
	int32 GetState(const char* name) const;
};

// Adds one configuration's states to the merged states; nothing when the list has no such configuration.
void CollectConfigurationStates(const ModelConfigList_t* list, const char* name, const KeyValues3* data,
	ModelConfigMergedStates_t& merged);
