// Session steps 15, 19 and 21: movie and poster settings leave the render settings, game particle systems trade
// their start, end and emission-stop times for on/off channels, and snapshot paths take the snapshot extension.
#include "updatehelpers.h"
#include "updatesteps.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_set>

namespace
{
// Applies three separate session steps, each to one element at a time. Step 15 picks its element
// by name and moves nested settings up a level, filling in defaults. Step 19 walks the scene below
// a film clip and converts each game particle system: its times are mapped through the old
// simulation-time channel to clip time, then that channel is replaced by two boolean ones. Step 21
// only rewrites a path string.
const CDmInternedName s_DmeFilmClip("DmeFilmClip");
const CDmInternedName s_DmeGameParticleSystem("DmeGameParticleSystem");

// An attribute that exists keeps its value, whatever its type. For a new one the type follows from
// the argument: 0 makes an integer, false a boolean, 1.0f a float.
template <typename T>
void AddIfMissing(CDmElement* pElement, const char* name, const T& value)
{
	if (!pElement->FindAttribute(name))
		pElement->SetValue(name, value);
}

// Ticks one before t, held at the smallest time instead of wrapping.
DmeTime_t TickBefore(DmeTime_t t)
{
	const int32 ticks = t.GetTenthsOfMS();
	return DmeTime_t(ticks == std::numeric_limits<int32>::min() ? ticks : ticks - 1);
}

// Puts the new element in the clip's file and gives it the clip's pass mark. The result can be
// null, which callers have to check.
CDmElement* CreateInClip(const char* type, const char* name, CDmElement* pClip)
{
	CDmElement* pElement = CreateDmElement(type, name, pClip->GetFileId());
	CopyPassMark(pElement, pClip);
	return pElement;
}

// Builds a channel that holds the attribute true from t0 up to t1. With t0 = 10000 and t1 = 20000
// ticks the keys are 9999 false, 10000 true, 19999 true and 20000 false; the keys one tick early
// make each change a step instead of a long ramp.
CDmElement* CreateBoolSwitchChannel(CDmElement* pTarget, const char* attribute, DmeTime_t t0, DmeTime_t t1,
	CDmElement* pClip)
{
	if (!pTarget || !pClip || !attribute || !*attribute)
		return nullptr;
	const std::string channelName = std::string(attribute) + " channel";
	CDmElement* pChannel = CreateInClip("DmeChannel", channelName.c_str(), pClip);
	CDmElement* pLog = pChannel ? CreateInClip("DmeBoolLog", "bool log", pClip) : nullptr;
	CDmElement* pLayer = pLog ? CreateInClip("DmeBoolLogLayer", "bool log", pClip) : nullptr;
	if (!pLayer)
		return nullptr;
	CDmArrayRef<DmeTime_t> times(pLayer, "times", true);
	CDmArrayRef<bool> values(pLayer, "values", true);
	const DmeTime_t keyTimes[4] = {TickBefore(t0), t0, TickBefore(t1), t1};
	const bool keyValues[4] = {false, true, true, false};
	for (int k = 0; k < 4; ++k)
	{
		times.AddToTail(keyTimes[k]);
		values.AddToTail(keyValues[k]);
	}
	ConnectChannel(pChannel, pLog, pLayer, pClip, 3, pTarget, attribute, pTarget, attribute);
	return pChannel;
}

// The clip time at which the layer (clip time to simulation seconds) reaches the simulation time of t.
DmeTime_t RemapSimulationTime(DmeTime_t t, const CUtlVector<DmeTime_t>& times, const CUtlVector<float>& values)
{
	const float sec = float(t.GetTenthsOfMS() * 0.0001);
	// Without keys, or with lists of unequal length, times and values cannot be paired and there
	// is no time to give.
	if (values.Count() == 0 || values.Count() != times.Count())
		return DmeTime_t::InvalidTime();
	if (values[0] > sec)
		return times[0];
	for (int i = 1; i < values.Count(); ++i)
	{
		// Finds the first key whose value lies above sec. The negated test also passes over a
		// value that is not a number, which a plain "<=" would let through.
		if (!(values[i] > sec))
			continue;
		float f;
		if (values[i] != values[i - 1])
			f = (sec - values[i - 1]) / (values[i] - values[i - 1]);
		else
			f = sec <= values[i - 1] ? 0.0f : 1.0f;
		// A damaged log's earlier value that is not a number leaves the blend without meaning: the earlier key holds.
		if (std::isnan(f))
			f = 0.0f;
		// Worked in double because a float cannot hold large tick counts exactly; the cast then
		// cuts off the fraction. With times 0 and 20000, values 0 and 4 and t = 10000 ticks, sec
		// is 1, f is 0.25 and the result is 5000.
		const double ticks = (1.0 - f) * double(times[i - 1].GetTenthsOfMS()) + double(f) * times[i].GetTenthsOfMS();
		return DmeTime_t(static_cast<int32>(ticks));
	}
	// No value lies above sec, so the time is held at the last key.
	return times[times.Count() - 1];
}

bool UpdateGameParticleSystem(CDmElement* pSystem)
{
	// A system reached again (its scene is shared by another film clip) was converted the first time: its old times
	// are gone and its time scale holds the clip's. Converting it again would reset that scale to 1.
	static const char* const kOldNames[] = {"startTime", "endTime", "emissionStopTime", "simulationTime"};
	if (pSystem->FindAttribute("simulationTimeScale") &&
		std::none_of(std::begin(kOldNames), std::end(kOldNames),
			[pSystem](const char* name) { return pSystem->FindAttribute(name) != nullptr; }))
		return true;
	DmeTime_t start = ReadTime(pSystem, "startTime");
	DmeTime_t end = ReadTime(pSystem, "endTime");
	DmeTime_t stop = ReadTime(pSystem, "emissionStopTime");
	// A stop time outside the span from start to end means emission lasts to the end: start 1 s,
	// end 5 s and stop 0 s give 5 s. This is settled before the remapping, while all three are
	// still simulation times.
	if (stop < start || end < stop)
		stop = end;

	// Both switches rest at off; the channels made below turn them on for their spans.
	pSystem->SetValue("simulating", false);
	pSystem->SetValue("emitting", false);
	pSystem->SetValue("simulationTimeScale", 1.0f);
	if (CDmElement* pChannel = FindReferringChannel(pSystem, "simulationTime", CHANNEL_TO))
	{
		if (CDmElement* pLayer = GetSingleLogLayer(pChannel))
		{
			const CDmAttribute* pTimes = pLayer->FindAttribute("times");
			const CDmAttribute* pValues = pLayer->FindAttribute("values");
			if (pTimes && pTimes->GetType() == AT_TIME_ARRAY && pValues && pValues->GetType() == AT_FLOAT_ARRAY)
			{
				const CUtlVector<DmeTime_t>& times = pTimes->ArrayStorage<DmeTime_t>();
				const CUtlVector<float>& values = pValues->ArrayStorage<float>();
				start = RemapSimulationTime(start, times, values);
				end = RemapSimulationTime(end, times, values);
				stop = RemapSimulationTime(stop, times, values);
			}
		}
		// Comes after the remapping, since the old channel is destroyed here and its log is needed
		// above.
		if (CDmElement* pClip = FindChannelsClip(pChannel))
		{
			if (CDmElement* pTimeFrame = ReadElement(pClip, "timeFrame"))
				pSystem->SetValue("simulationTimeScale", ReadFloat(pTimeFrame, "scale", 1.0f));
			// Unlinked from the clip before it is destroyed, so the clip's list keeps no handle to
			// a dead element.
			RemoveFromElementArray(pClip, "channels", pChannel);
			g_pDataModel->DestroyElement(pChannel->GetHandle());
			CreateBoolSwitchChannel(pSystem, "simulating", start, end, pClip);
			CreateBoolSwitchChannel(pSystem, "emitting", start, stop, pClip);
		}
	}
	// Their absence, together with the time scale set above, is what marks the system as converted
	// for the check at the top.
	for (const char* name : kOldNames)
		pSystem->RemoveAttribute(name);
	return true;
}

bool UpdateParticleSystemsUnder(CDmElement* pRoot)
{
	// Depth first in child order, with a stack since the scene's depth comes from the file; an element is taken
	// once, so a cycle of children ends.
	CUtlVector<DmElementHandle_t> pending;
	std::unordered_set<DmElementHandle_t> seen;
	if (pRoot)
		pending.AddToTail(pRoot->GetHandle());
	while (pending.Count())
	{
		// The stack holds handles, not pointers, because converting a system destroys its channel;
		// each handle is resolved only when its turn comes.
		CDmElement* pElement = ResolveElement(pending.Tail());
		pending.RemoveMultiple(pending.Count() - 1, 1);
		if (!pElement || !seen.insert(pElement->GetHandle()).second)
			continue;
		if (IsElementType(pElement, s_DmeGameParticleSystem) && !UpdateGameParticleSystem(pElement))
			return false;
		const CDmAttribute* pChildren = pElement->FindAttribute("children");
		if (!pChildren || pChildren->GetType() != AT_ELEMENT_ARRAY)
			continue;
		const CUtlVector<DmElementHandle_t>& children = pChildren->ArrayStorage<DmElementHandle_t>();
		// Pushed from last to first, so that the first child is on top of the stack and is taken
		// next.
		for (int i = children.Count() - 1; i >= 0; --i)
			pending.AddToTail(children[i]);
	}
	return true;
}

// The path with its extension replaced by (or, without one, extended with) ext.
std::string WithExtension(const char* path, const char* ext)
{
	std::string result(path);
	const size_t slash = result.find_last_of("/\\");
	const size_t dot = result.find_last_of('.');
	// A dot counts only after the last slash: "a.b/fire" becomes "a.b/fire.zsnap", while
	// "fx/fire.txt" becomes "fx/fire.zsnap".
	if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
		result.resize(dot);
	return result + "." + ext;
}
} // namespace

bool UpdateSessionV15_SessionSettings(CDmElement* pSettings)
{
	// The element is recognised by its exact name, including letter case, not by its type.
	if (!pSettings || std::strcmp(pSettings->GetName(), "sessionSettings") != 0)
		return true;
	pSettings->RemoveAttribute("manipulatorSettings");
	CDmElement* pRender = ReadElement(pSettings, "renderSettings");
	if (!pRender)
		return true;
	CDmElement* pMovie = ReadElement(pRender, "MovieSettings");
	// Stored even when there are no movie settings, so the attribute then exists with an invalid
	// handle. The old link is removed only after it has been read.
	pSettings->SetValue("movieSettings", pMovie ? pMovie->GetHandle() : DMELEMENT_HANDLE_INVALID);
	pRender->RemoveAttribute("MovieSettings");
	if (pMovie)
	{
		for (const char* name :
			{"shutterSpeed", "framerate", "nLayoffState", "startTime", "endTime", "renderOnlySelectedClips"})
			pMovie->RemoveAttribute(name);
		AddIfMissing(pMovie, "videoTarget", 2);
		AddIfMissing(pMovie, "audioTarget", 2);
		AddIfMissing(pMovie, "stereoscopic", false);
		AddIfMissing(pMovie, "stereoSingleFile", false);
		AddIfMissing(pMovie, "clearDecals", false);
		AddIfMissing(pMovie, "width", 1280);
		AddIfMissing(pMovie, "height", 720);
		if (!pMovie->FindAttribute("filename"))
			pMovie->SetValue("filename", "");
	}
	CDmElement* pPoster = ReadElement(pRender, "PosterSettings");
	pSettings->SetValue("posterSettings", pPoster ? pPoster->GetHandle() : DMELEMENT_HANDLE_INVALID);
	// The poster link can go now that its handle is stored on the session settings.
	for (const char* name : {"PosterSettings", "syncEngineFramerate", "showFocalPlane", "showCameraFrustum",
			 "showViewTargets", "StereoFlip"})
		pRender->RemoveAttribute(name);
	AddIfMissing(pRender, "ambientOcclusionMode", 0);
	AddIfMissing(pRender, "showAmbientOcclusion", 0);
	AddIfMissing(pRender, "drawGameRenderablesMask", 216);
	AddIfMissing(pRender, "drawToolRenderablesMask", 15);
	AddIfMissing(pRender, "toneMapScale", 1.0f);
	return true;
}

bool UpdateSessionV19_GameParticleSystems(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_DmeFilmClip))
		return true;
	// A clip without a scene passes null, which leaves the walk nothing to do and counts as
	// success.
	return UpdateParticleSystemsUnder(ReadElement(pElement, "scene"));
}

bool UpdateSessionV21_SnapshotExtension(CDmElement* pElement)
{
	if (!IsElementType(pElement, s_DmeGameParticleSystem))
		return true;
	const CDmAttribute* pPath = pElement->FindAttribute("snapshotOverride");
	// An empty path means no override and must stay empty; WithExtension would turn it into
	// ".zsnap".
	if (!pPath || pPath->GetType() != AT_STRING || !*pPath->GetStringValue())
		return true;
	pElement->SetValue("snapshotOverride", WithExtension(pPath->GetStringValue(), "zsnap").c_str());
	return true;
}
