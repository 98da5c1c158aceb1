#pragma once

// How deep JUCE's tree of an XML text nests its elements (text elements do not count).

#include <juce_core/juce_core.h>

#include <algorithm>

namespace tessaly::test
{
inline int depthOf(const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        if (!child->isTextElement())
            deepest = std::max(deepest, depthOf(*child));
    return deepest + 1;
}
} // namespace tessaly::test
