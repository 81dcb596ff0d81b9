// The particle-system manager ("ParticleSystemMgr003"): what the game-data generation asks of it, the operator
// definitions of the seven operator categories and their schema classes.
#pragma once

#include <plinth0/appsystem.h>

struct SchemaClassBinding;

constexpr int PARTICLE_OPERATOR_CATEGORY_COUNT = 7;

class IParticleOperatorDefinition
{
public:
	virtual const SchemaClassBinding* GetSchemaClass() const = 0;

protected:
	~IParticleOperatorDefinition() = default;
};

class IParticleSystemMgr : public IAppSystem
{
public:
	// Categories 0 to 6; other numbers hold nothing.
	virtual int GetOperatorDefinitionCount(int category) = 0;
	virtual IParticleOperatorDefinition* GetOperatorDefinition(int category, int index) = 0;
};

// ---- particle collections and definitions ----
// The stand-in keeps definitions and collections whose answers callers set; the particle library's manager and
// live effects run their list, job and budget logic over them.

constexpr int PARTICLE_MAX_CONTROL_POINTS = 64;

// What a definition answers; set by whoever adds the definition.
struct ParticleDefinitionAnswers_t
{
	bool m_bScreenSpace = false;
	float m_flMaxDistance = 0.0f; // 0: no distance cull
	bool m_bAllowsBatching = false;
	bool m_bAggregates = false;
	bool m_bAggregatesAnyDistance = false;
	float m_flAggregationRadius = 0.0f;
	int m_nMaxParticles = 1000;
	float m_flRetireCost = 0.0f;
	bool m_bEnablesRetirement = false;
	bool m_bAllowsReplacement = false;
	const char* m_pszReplacement = nullptr; // the replacement definition's name
	// Work of one simulation step, in iterations of a fixed arithmetic loop (benchmarks).
	int m_nWorkPerStep = 0;
};

class IParticleSystemDefinition
{
public:
	virtual const char* GetName() const = 0;
	virtual const ParticleDefinitionAnswers_t& GetAnswers() const = 0;
	// Early retirement weighs a definition once per detail level: whether it was last weighed at this level, and
	// recording that it now is.
	virtual bool IsAtDetailLevel(int level) = 0;
	virtual void SetDetailLevel(int level) = 0;

protected:
	~IParticleSystemDefinition() = default;
};

// What a collection answers, and what was done to it; the fields are settable and readable.
struct ParticleCollectionState_t
{
	bool m_bValid = true;
	bool m_bFinished = false;
	bool m_bDone = false;
	bool m_bIdle = false;
	bool m_bWantsSimulation = true;
	int m_nParticles = 0;
	int m_nTimeGroup = 0;
	float m_flTimeFactor = 1.0f;
	float m_flTime = 0.0f;
	bool m_bHasBounds = false;
	float m_vBoundsMin[3] = {0, 0, 0};
	float m_vBoundsMax[3] = {0, 0, 0};
	float m_flStopTime[2] = {0.0f, 0.0f}; // the two time values holder destruction compares
	bool m_bCulled = false;
	float m_flFade = 1.0f;
	bool m_bDraw = true;
	// Records.
	int m_nSimulations = 0;
	float m_flSimulatedTime = 0.0f;
	int m_nEmissionStops = 0;
	bool m_LastStop[4] = {false, false, false, false};
	int m_nRestarts = 0;
	int m_nDrawChanges = 0; // SetDraw calls
	int m_nPreparations = 0;
	float m_vSortOrigin[3] = {0, 0, 0};
	int m_nSortOriginChanges = 0;
	unsigned int m_nViewMask = 0;
	uint64 m_nSetControlPoints = 0; // bit per control point set
	float m_ControlPoints[PARTICLE_MAX_CONTROL_POINTS][3] = {};
	float m_flWorkResult = 0.0f;
	// The snapshot the collection emits from (a node's geometry or a snapshot file), set by its owner.
	const void* m_pSnapshot = nullptr;
};

class IParticleCollection
{
public:
	virtual IParticleSystemDefinition* GetDefinition() = 0;
	virtual ParticleCollectionState_t& State() = 0;
	virtual IParticleCollection* GetChild(int index) = 0;
	virtual int GetChildCount() = 0;
	virtual void Simulate(float step) = 0;
	virtual void StopEmission(bool a, bool b, bool c, bool d) = 0;
	virtual void Restart() = 0;
	virtual void SetControlPoint(int index, const float position[3]) = 0;
	virtual void SetDraw(bool draw) = 0;
	// Readies a collection for its first simulation.
	virtual void Prepare() = 0;
	// The point the collection sorts by, for drawing.
	virtual void SetSortOrigin(const float origin[3]) = 0;

protected:
	~IParticleCollection() = default;
};

class IParticleCollectionSystem
{
public:
	// Adds or replaces a definition; the name is copied.
	virtual IParticleSystemDefinition* AddDefinition(const char* name, const ParticleDefinitionAnswers_t& answers) = 0;
	// Case-insensitive; null when absent.
	virtual IParticleSystemDefinition* FindDefinition(const char* name) = 0;
	// Null for a definition that is missing (by name) or when creation is set to fail.
	virtual IParticleCollection* CreateCollection(const char* definitionName) = 0;
	virtual void ReleaseCollection(IParticleCollection* collection) = 0;
	virtual int GetLiveCollectionCount() = 0;
	// Adds a child collection of the definition to parent (the stand-in's children are plain collections).
	virtual IParticleCollection* AddChild(IParticleCollection* parent, const char* definitionName) = 0;
	virtual void SetCreationFails(bool fails) = 0;

	// Dump of list 0 (new particles) or 1 (simulating), with an optional name substring; recorded.
	virtual void DumpParticleList(const char* substring, int list) = 0;
	virtual int GetDumpCount(int list) = 0;
	virtual const char* GetLastDumpSubstring() = 0; // null when the last dump had none
	// Settings the manager hands over each update, and the time it reports; recorded.
	virtual void SetFallbackSettings(float base, float multiplier, float simBaseMultiplier, float thresholdMs) = 0;
	virtual void ReportSimulationTime(double seconds) = 0;
	virtual int GetReportedTimeCount() = 0;
	// The identifier of the deferred call the particle library is about to run; recorded.
	virtual void SetCurrentCallIdentifier(uint32 identifier) = 0;
	virtual uint32 GetCurrentCallIdentifier() = 0;
	virtual void Reset() = 0; // drops definitions, collections and records

protected:
	~IParticleCollectionSystem() = default;
};

// The collection side of the particle-system manager, interface "ParticleCollectionSystem001" of the same module.
#define PARTICLE_COLLECTION_SYSTEM_INTERFACE_VERSION "ParticleCollectionSystem001"
