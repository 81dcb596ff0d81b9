// Particle-manager stand-in: the importer adds it at start-up (and for the particle-code job). The operators
// belong to the particle library, which is not part of this module: every category is empty. Its collection side
// keeps definitions and collections whose answers callers set, and records what is done to them.
#include <particles/iparticlesystemmgr.h>
#include <plinth0/interface.h>
#include <plinth0/strtools_text.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
class CParticleSystemMgr final : public CBaseAppSystem<IParticleSystemMgr>
{
public:
	int GetLevel() override { return 2; }
	// A count of zero and a null definition for any number let a caller's loop over the categories
	// end at once.
	int GetOperatorDefinitionCount(int) override { return 0; }
	IParticleOperatorDefinition* GetOperatorDefinition(int, int) override { return nullptr; }
};

class CStandInDefinition final : public IParticleSystemDefinition
{
public:
	CStandInDefinition(const char* name, const ParticleDefinitionAnswers_t& answers) { Assign(name, answers); }
	// The answers are copied; the replacement's name is kept here.
	void Assign(const char* name, const ParticleDefinitionAnswers_t& answers)
	{
		// The text is copied before the pointer is set, because m_Answers would otherwise keep the
		// caller's pointer. A null replacement stays null and an empty one stays an empty string,
		// so callers can still tell them apart.
		m_Name = name;
		m_Answers = answers;
		m_Replacement = answers.m_pszReplacement ? answers.m_pszReplacement : "";
		m_Answers.m_pszReplacement = answers.m_pszReplacement ? m_Replacement.c_str() : nullptr;
		// Replaced answers have not been weighed yet, so an earlier level no longer counts.
		m_bHasDetailLevel.store(false);
	}
	const char* GetName() const override { return m_Name.c_str(); }
	const ParticleDefinitionAnswers_t& GetAnswers() const override { return m_Answers; }
	bool IsAtDetailLevel(int level) override { return m_bHasDetailLevel.load() && m_nDetailLevel.load() == level; }
	void SetDetailLevel(int level) override
	{
		// The level is stored before the flag, so a thread that sees the first weighing's flag
		// also sees its level. After SetDetailLevel(2), level 2 answers true and level 1 false.
		m_nDetailLevel.store(level);
		m_bHasDetailLevel.store(true);
	}

	std::string m_Name;
	std::string m_Replacement;
	ParticleDefinitionAnswers_t m_Answers;
	// A definition starts weighed at no level.
	std::atomic<bool> m_bHasDetailLevel{false};
	std::atomic<int> m_nDetailLevel{0};
};

// Holds a bare pointer to its definition, which the collection system owns and must keep alive
// longer. Children are owned here and are destroyed with their parent.
class CStandInCollection final : public IParticleCollection
{
public:
	explicit CStandInCollection(CStandInDefinition* definition) : m_pDefinition(definition) {}
	IParticleSystemDefinition* GetDefinition() override { return m_pDefinition; }
	ParticleCollectionState_t& State() override { return m_State; }
	IParticleCollection* GetChild(int index) override
	{
		return index >= 0 && index < int(m_Children.size()) ? m_Children[size_t(index)].get() : nullptr;
	}
	int GetChildCount() override { return int(m_Children.size()); }
	void Simulate(float step) override
	{
		// Only this collection is stepped; its children are left to the caller.
		++m_State.m_nSimulations;
		m_State.m_flSimulatedTime += step;
		// Fixed work: a dependent chain the optimiser cannot fold.
		float x = m_State.m_flWorkResult + 1.0f;
		for (int i = 0; i < m_pDefinition->m_Answers.m_nWorkPerStep; ++i)
			x = x * 0.999f + 0.5f;
		// Storing the result makes the loop's work observable, and the next step continues from
		// it. From 0 with one iteration, x is 1 * 0.999 + 0.5 = 1.499; with no iterations a step
		// just adds 1.
		m_State.m_flWorkResult = x;
	}
	void StopEmission(bool a, bool b, bool c, bool d) override
	{
		// The count covers every call, but only the last call's four flags are kept.
		++m_State.m_nEmissionStops;
		const bool stop[4] = {a, b, c, d};
		for (int i = 0; i < 4; ++i)
			m_State.m_LastStop[i] = stop[i];
	}
	void Restart() override { ++m_State.m_nRestarts; }
	void SetControlPoint(int index, const float position[3]) override
	{
		// The check protects both the array and the shift: index 3 sets bit 3 (value 8), while a
		// shift by 64 or more would be undefined.
		if (index < 0 || index >= PARTICLE_MAX_CONTROL_POINTS)
			return;
		m_State.m_nSetControlPoints |= uint64(1) << index;
		for (int k = 0; k < 3; ++k)
			m_State.m_ControlPoints[index][k] = position[k];
	}
	void SetDraw(bool draw) override
	{
		m_State.m_bDraw = draw;
		// Counts calls, not changes, so setting the same value twice adds two.
		++m_State.m_nDrawChanges;
	}
	void Prepare() override { ++m_State.m_nPreparations; }
	void SetSortOrigin(const float origin[3]) override
	{
		for (int k = 0; k < 3; ++k)
			m_State.m_vSortOrigin[k] = origin[k];
		++m_State.m_nSortOriginChanges;
	}

	CStandInDefinition* m_pDefinition;
	ParticleCollectionState_t m_State;
	std::vector<std::unique_ptr<CStandInCollection>> m_Children;
};

// Owns definitions and top-level collections, with one mutex around its lists. The pointers it
// returns are used outside that mutex, so a collection's own state is not protected by it.
class CParticleCollectionSystem final : public IParticleCollectionSystem
{
public:
	IParticleSystemDefinition* AddDefinition(const char* name, const ParticleDefinitionAnswers_t& answers) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		for (auto& d : m_Definitions)
			if (Z_stricmp_fast(d->GetName(), name) == 0)
			{
				// Replaced in place, so collections already made from this definition keep a valid
				// pointer and see the new answers. The name takes the new spelling, as the match
				// ignores case.
				d->Assign(name, answers);
				return d.get();
			}
		m_Definitions.push_back(std::make_unique<CStandInDefinition>(name, answers));
		return m_Definitions.back().get();
	}
	IParticleSystemDefinition* FindDefinition(const char* name) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		return Find(name);
	}
	IParticleCollection* CreateCollection(const char* definitionName) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		CStandInDefinition* definition = definitionName ? Find(definitionName) : nullptr;
		if (!definition || m_bCreationFails)
			return nullptr;
		// Held through unique_ptr, so growth of the vector does not move a collection that callers
		// already point to.
		m_Live.push_back(std::make_unique<CStandInCollection>(definition));
		return m_Live.back().get();
	}
	void ReleaseCollection(IParticleCollection* collection) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		// Only top-level collections are searched. A child passed in is not found and nothing
		// happens; it goes when its parent goes.
		for (size_t i = 0; i < m_Live.size(); ++i)
			if (m_Live[i].get() == collection)
			{
				m_Live.erase(m_Live.begin() + std::ptrdiff_t(i));
				return;
			}
	}
	int GetLiveCollectionCount() override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		return int(m_Live.size());
	}
	IParticleCollection* AddChild(IParticleCollection* parent, const char* definitionName) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		CStandInDefinition* definition = Find(definitionName);
		if (!definition || !parent)
			return nullptr;
		// The cast relies on parent having come from this system. The child joins the parent's
		// list, not m_Live, so it does not raise the live count, and SetCreationFails has no
		// effect on it.
		auto* p = static_cast<CStandInCollection*>(parent);
		p->m_Children.push_back(std::make_unique<CStandInCollection>(definition));
		return p->m_Children.back().get();
	}
	void SetCreationFails(bool fails) override { m_bCreationFails = fails; }

	void DumpParticleList(const char* substring, int list) override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		// Other list numbers are not counted, but their substring is still recorded below.
		if (list == 0 || list == 1)
			++m_nDumps[list];
		// The flag separates a dump without a substring (null) from one with an empty substring.
		m_bLastDumpHasSubstring = substring != nullptr;
		m_LastDumpSubstring = substring ? substring : "";
	}
	int GetDumpCount(int list) override { return list == 0 || list == 1 ? m_nDumps[list] : 0; }
	const char* GetLastDumpSubstring() override
	{
		return m_bLastDumpHasSubstring ? m_LastDumpSubstring.c_str() : nullptr;
	}
	void SetFallbackSettings(float, float, float, float) override {}
	void ReportSimulationTime(double) override { ++m_nReportedTimes; }
	int GetReportedTimeCount() override { return m_nReportedTimes; }
	void SetCurrentCallIdentifier(uint32 identifier) override { m_nCallIdentifier.store(identifier); }
	uint32 GetCurrentCallIdentifier() override { return m_nCallIdentifier.load(); }
	void Reset() override
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		// Collections go before the definitions they point to. Pointers handed out earlier are
		// invalid after this.
		m_Live.clear();
		m_Definitions.clear();
		m_nDumps[0] = m_nDumps[1] = 0;
		m_nReportedTimes = 0;
		m_nCallIdentifier.store(0);
		m_bCreationFails = false;
		m_bLastDumpHasSubstring = false;
	}

private:
	// The caller must hold m_Mutex; locking it here again would deadlock, as std::mutex is not
	// recursive.
	CStandInDefinition* Find(const char* name)
	{
		for (auto& d : m_Definitions)
			if (Z_stricmp_fast(d->GetName(), name) == 0)
				return d.get();
		return nullptr;
	}

	std::mutex m_Mutex;
	// Declared before m_Live, so on destruction the collections are torn down first and never
	// outlive their definitions.
	std::vector<std::unique_ptr<CStandInDefinition>> m_Definitions;
	std::vector<std::unique_ptr<CStandInCollection>> m_Live;
	int m_nDumps[2] = {0, 0};
	int m_nReportedTimes = 0;
	std::atomic<uint32> m_nCallIdentifier{0};
	bool m_bCreationFails = false;
	bool m_bLastDumpHasSubstring = false;
	std::string m_LastDumpSubstring;
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CParticleSystemMgr, IParticleSystemMgr, "ParticleSystemMgr003");
EXPOSE_SINGLE_INTERFACE(CParticleCollectionSystem, IParticleCollectionSystem, PARTICLE_COLLECTION_SYSTEM_INTERFACE_VERSION);
DEFINE_MODULE_CREATEINTERFACE()
