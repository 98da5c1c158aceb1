/*
 * Turns raw version and build strings into text for display. displayVersion normalises the leading
 * v, and releaseVersion builds on it to cut suffixes. parseBuildStamp splits a describe-style
 * string into version, state and commit. buildTimeText reads a 14-digit UTC number and shows it in
 * the machine's local time.
 */
#include "appkit/BuildStamp.h"
#include "appkit/UpdateChecker.h"

namespace velmora::appkit
{
juce::String displayVersion (juce::String text)
{
    text = text.trim();
    if (text.isEmpty())
        return {};
    if (text.startsWithChar ('v') || text.startsWithChar ('V'))
        return "v" + text.substring (1);
    if (! juce::CharacterFunctions::isDigit (text[0]))
        return text;
    return "v" + text;
}

juce::String releaseVersion (juce::String text)
{
    const juce::String d = displayVersion (text);
    // Cuts at the first "-" or "+": "1.4.0-12+x" becomes "v1.4.0". When the cut text is not a
    // strict version, the uncut one is returned.
    const juce::String c = d.upToFirstOccurrenceOf ("-", false, false).upToFirstOccurrenceOf ("+", false, false);
    return isStrictVersion (c.toStdString()) ? c : d;
}

BuildStamp parseBuildStamp (juce::String text)
{
    BuildStamp s;
    // For example, "1.2.3-5-gabc1234-dirty (local)" gives version "1.2.3", state "local+dirty" and
    // commit "gabc1234".
    const juce::String t = text.trim();
    const juce::String head = t.upToFirstOccurrenceOf (" ", false, false);
    s.version = head.upToFirstOccurrenceOf ("-", false, false);
    if (t.contains ("(local)"))
        s.state = "local";
    if (head.endsWithIgnoreCase ("-dirty"))
        s.state = s.state.isNotEmpty() ? "local+dirty" : "dirty";
    const int p = head.lastIndexOf ("-g");
    if (p > 0)
        s.commit = head.substring (p + 1).upToFirstOccurrenceOf ("-", false, false);
    return s;
}

juce::String buildTimeText (juce::int64 stamp)
{
    const auto field = [stamp] (juce::int64 scale, juce::int64 modulo) { return static_cast<int> ((stamp / scale) % modulo); };
    const int year = static_cast<int> (stamp / 10000000000LL);
    const int month = field (100000000LL, 100), day = field (1000000LL, 100);
    const int hours = field (10000, 100), minutes = field (100, 100), seconds = field (1, 100);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int monthLengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The range test admits exactly 14 digits. The month test must come before the array lookup,
    // which would otherwise read out of bounds.
    const bool valid = stamp >= 10000000000000LL && stamp <= 99999999999999LL && month >= 1 && month <= 12 && day >= 1
                       && day <= monthLengths[month - 1] && hours <= 23 && minutes <= 59 && seconds <= 59;
    if (! valid)
        return juce::String (stamp);

    const juce::Time utc (year, month - 1, day, hours, minutes, seconds, 0, false);
    // Reads the local clock fields back as if they were UTC, so the difference is the zone offset
    // at that moment: 14:30 UTC shown as 16:30 gives 120 minutes, printed as "UTC+2", and 330
    // minutes gives "UTC+5:30".
    const juce::Time asUtc (utc.getYear(), utc.getMonth(), utc.getDayOfMonth(), utc.getHours(), utc.getMinutes(),
                            utc.getSeconds(), 0, false);
    const auto offset = static_cast<int> ((asUtc.toMilliseconds() - utc.toMilliseconds()) / 60000);

    juce::String zone = "UTC";
    if (offset != 0)
    {
        const int size = std::abs (offset);
        zone << (offset > 0 ? "+" : "-") << juce::String (size / 60);
        if (size % 60 != 0)
            zone << ":" << juce::String (size % 60).paddedLeft ('0', 2);
    }
    const auto two = [] (int v) { return juce::String (v).paddedLeft ('0', 2); };
    return juce::String (utc.getYear()) + "-" + two (utc.getMonth() + 1) + "-" + two (utc.getDayOfMonth()) + " "
           + two (utc.getHours()) + ":" + two (utc.getMinutes()) + " (" + zone + ")";
}
} // namespace velmora::appkit
