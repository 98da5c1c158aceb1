/*
 * Serves microphone icons as complete SVG texts, looked up by id. The plain icons are string
 * literals in one array, and both the lookup map and the list of ids are built from that array on
 * first use, so a new icon needs one new array entry and nothing else. An id ending in "-solid"
 * has no entry of its own: micIcon finds the plain icon, rewrites its text into a fully opaque
 * black shape and caches the result. Returned pointers lead either to literals or to cached
 * strings, and both last until the program shuts down.
 */
#include "ui/Graphics.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace ravik::ui
{
namespace
{
// Every icon shares this root: the stills writer inserts a width and height before the
// view box and recolours the ink, so both texts must stay exactly as they are.
#define ICON_ROOT                                                                                            \
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 36 96" fill="none" stroke="#000000")svg"      \
    R"svg( stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round">)svg"

// Side views, 36 x 96 units: the cable hangs from (18, 3) and each body ends at (18, 90),
// the point placed on the microphone's position. Black ink only, white only for highlight
// strips, opacity only through fill-opacity and stroke-opacity.
const std::pair<const char*, const char*> iconTexts[] = {
    // broadcast dynamic: clip, ventilated ring, long tapered body, barred grille field
    {"md421", ICON_ROOT
     R"svg(<path d="M18 3V8"/>)svg"
     R"svg(<rect x="15.5" y="8" width="5" height="4" rx="0.8" fill="#000000" fill-opacity="0.45"/>)svg"
     R"svg(<path d="M14 12H22V22H14Z" fill="#000000" fill-opacity="0.35"/>)svg"
     R"svg(<rect x="16" y="15" width="4" height="4" rx="0.6" stroke-width="0.7"/>)svg"
     R"svg(<rect x="11.5" y="22" width="13" height="4" fill="#000000" fill-opacity="0.5" stroke="none"/>)svg"
     R"svg(<path d="M13.5 22.6V25.4M15.5 22.6V25.4M17.5 22.6V25.4M19.5 22.6V25.4M21.5 22.6V25.4" stroke-width="0.6" stroke-opacity="0.7"/>)svg"
     R"svg(<path d="M11.5 26H24.5L26 54Q26 90 18 90Q10 90 10 54Z" fill="#000000" fill-opacity="0.3"/>)svg"
     R"svg(<rect x="16.8" y="32" width="2.4" height="16" rx="1.2" fill="#000000" fill-opacity="0.55" stroke-width="0.7"/>)svg"
     R"svg(<path d="M11 56H25V82Q25 87 18 87Q11 87 11 82Z" fill="#000000" fill-opacity="0.16"/>)svg"
     R"svg(<path d="M11.6 58H24.4M11.6 61H24.4M11.6 64H24.4M11.6 67H24.4M11.6 70H24.4M11.6 73H24.4M11.6 76H24.4M11.6 79H24.4M11.6 82H24.4M11.6 85H24.4" stroke-width="0.6" stroke-opacity="0.6"/>)svg"
     R"svg(<path d="M12.6 59.5H23.4M12.6 62.5H23.4M12.6 65.5H23.4M12.6 68.5H23.4M12.6 71.5H23.4M12.6 74.5H23.4M12.6 77.5H23.4M12.6 80.5H23.4M12.6 83.5H23.4M12.6 86H23.4" stroke-width="0.6" stroke-opacity="0.3"/>)svg"
     R"svg(<path d="M22 26H24.5L26 54Q26 86 22 89.4Z" fill="#000000" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<rect x="12.8" y="28" width="1.5" height="24" fill="#ffffff" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<rect x="13" y="18" width="1.2" height="3" fill="#ffffff" fill-opacity="0.2" stroke="none"/>)svg"
     R"svg(<path d="M14 88.6H22" stroke-width="0.8" stroke-opacity="0.5"/>)svg"
     R"svg(</svg>)svg"},
    // slim dynamic: tapered shaft, band, rounded grille head with slits
    {"sm57", ICON_ROOT
     R"svg(<path d="M18 3V9"/>)svg"
     R"svg(<rect x="15" y="9" width="6" height="4" rx="0.8" fill="#000000" fill-opacity="0.45"/>)svg"
     R"svg(<path d="M14 13H22L23.2 67H12.8Z" fill="#000000" fill-opacity="0.3"/>)svg"
     R"svg(<path d="M20 13H22L23.2 67H20.8Z" fill="#000000" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<rect x="15.2" y="15" width="1.4" height="50" fill="#ffffff" fill-opacity="0.2" stroke="none"/>)svg"
     R"svg(<circle cx="18" cy="28" r="1.1" fill="#000000" fill-opacity="0.55" stroke="none"/>)svg"
     R"svg(<rect x="12.2" y="66.5" width="11.6" height="4.5" fill="#000000" fill-opacity="0.55" stroke="none"/>)svg"
     R"svg(<path d="M12 71H24V81Q24 90 18 90Q12 90 12 81Z" fill="#000000" fill-opacity="0.2"/>)svg"
     R"svg(<rect x="12" y="74" width="12" height="2.2" fill="#000000" fill-opacity="0.45" stroke="none"/>)svg"
     R"svg(<path d="M14.5 77V85.5M16.3 77V85.5M18.1 77V85.5M19.9 77V85.5M21.7 77V85.5" stroke-width="0.7" stroke-opacity="0.6"/>)svg"
     R"svg(<path d="M13.2 86.5H22.8M13.2 88.2H22.8M15 79H21" stroke-width="0.6" stroke-opacity="0.35"/>)svg"
     R"svg(<path d="M21.5 71H24V81Q24 88 21.5 89.3Z" fill="#000000" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<rect x="13.4" y="72" width="1.2" height="14" fill="#ffffff" fill-opacity="0.18" stroke="none"/>)svg"
     R"svg(</svg>)svg"},
    // end-address dynamic: wide cylinder with mounting ears, slot rows, meshed lower part
    {"re20", ICON_ROOT
     R"svg(<path d="M18 3V9"/>)svg"
     R"svg(<rect x="15" y="9" width="6" height="4" rx="0.8" fill="#000000" fill-opacity="0.45"/>)svg"
     R"svg(<path d="M7 13H29V84Q29 90 18 90Q7 90 7 84Z" fill="#000000" fill-opacity="0.28"/>)svg"
     R"svg(<rect x="4" y="30" width="3" height="12" rx="1" fill="#000000" fill-opacity="0.45"/>)svg"
     R"svg(<rect x="29" y="30" width="3" height="12" rx="1" fill="#000000" fill-opacity="0.45"/>)svg"
     R"svg(<path d="M10 17H26M10 19.5H26M10 22H26M10 24.5H26M10 27H26" stroke-width="0.8" stroke-opacity="0.55"/>)svg"
     R"svg(<path d="M11 31V56M14 31V56M17 31V56M20 31V56M23 31V56M26 31V56" stroke-width="0.7" stroke-opacity="0.45"/>)svg"
     R"svg(<rect x="7" y="62" width="22" height="4" fill="#000000" fill-opacity="0.55" stroke="none"/>)svg"
     R"svg(<path d="M7.7 66H28.3V84Q28.3 89.3 18 89.3Q7.7 89.3 7.7 84Z" fill="#000000" fill-opacity="0.14"/>)svg"
     R"svg(<path d="M8.2 69H27.8M8.2 72H27.8M8.2 75H27.8M8.2 78H27.8M8.2 81H27.8M8.2 84H27.8M10 87.3H26" stroke-width="0.6" stroke-opacity="0.55"/>)svg"
     R"svg(<path d="M8 67L26 87M13 66.5L28 83M8 73L22 88.5M10 88L28 68M8 80L22 66.5M14 88.8L28 75" stroke-width="0.6" stroke-opacity="0.3"/>)svg"
     R"svg(<path d="M25.5 13H29V84Q29 88.6 25.5 89.4Z" fill="#000000" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<rect x="9" y="15" width="1.6" height="44" fill="#ffffff" fill-opacity="0.2" stroke="none"/>)svg"
     R"svg(<rect x="9" y="67" width="1.2" height="16" fill="#ffffff" fill-opacity="0.18" stroke="none"/>)svg"
     R"svg(<circle cx="18" cy="44" r="1.1" fill="#000000" fill-opacity="0.5" stroke="none"/>)svg"
     R"svg(<path d="M7 29H29" stroke-width="0.7" stroke-opacity="0.4"/>)svg"
     R"svg(</svg>)svg"},
    // bass drum dynamic: long cable, yoke with knobs, egg-shaped body
    {"d112", ICON_ROOT
     R"svg(<path d="M18 3V42"/>)svg"
     R"svg(<rect x="15.5" y="42" width="5" height="4" rx="0.8" fill="#000000" fill-opacity="0.45"/>)svg"
     R"svg(<path d="M7 62V50Q7 46 11 46H25Q29 46 29 50V62" stroke-width="0.9"/>)svg"
     R"svg(<circle cx="7" cy="62" r="2.2" fill="#000000" fill-opacity="0.5"/>)svg"
     R"svg(<circle cx="29" cy="62" r="2.2" fill="#000000" fill-opacity="0.5"/>)svg"
     R"svg(<path d="M18 50Q9 50 8.5 64Q8.5 90 18 90Q27.5 90 27.5 64Q27 50 18 50Z" fill="#000000" fill-opacity="0.3"/>)svg"
     R"svg(<path d="M10 62Q18 58.5 26 62M9.3 68Q18 64.5 26.7 68M9.4 74Q18 70.5 26.6 74M10.3 80Q18 76.5 25.7 80M12.3 85.5Q18 83 23.7 85.5" stroke-width="0.7" stroke-opacity="0.6"/>)svg"
     R"svg(<path d="M14 52.5Q11 63 13 88M22 52.5Q25 63 23 88M18 50.5V89.5" stroke-width="0.6" stroke-opacity="0.3"/>)svg"
     R"svg(<path d="M22.5 51.8Q27.3 55 27.5 64Q27.5 86 22.5 89Q25.5 80 25 64Q24.5 55 22.5 51.8Z" fill="#000000" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<rect x="11.5" y="56" width="1.6" height="14" rx="0.8" fill="#ffffff" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<ellipse cx="18" cy="56" rx="4" ry="1.6" fill="#000000" fill-opacity="0.45" stroke="none"/>)svg"
     R"svg(<circle cx="18" cy="46" r="1" fill="#000000" fill-opacity="0.55" stroke="none"/>)svg"
     R"svg(<path d="M15 89.2H21" stroke-width="0.8" stroke-opacity="0.5"/>)svg"
     R"svg(<path d="M11 46.8V49.5M25 46.8V49.5" stroke-width="0.8" stroke-opacity="0.6"/>)svg"
     R"svg(</svg>)svg"},
    // large-diaphragm condenser: square body with badge, wide meshed head, capsule
    {"u87", ICON_ROOT
     R"svg(<path d="M18 3V11"/>)svg"
     R"svg(<rect x="15" y="11" width="6" height="4" rx="0.8" fill="#000000" fill-opacity="0.45"/>)svg"
     R"svg(<path d="M11 15H25L24 57H12Z" fill="#000000" fill-opacity="0.3"/>)svg"
     R"svg(<circle cx="18" cy="26" r="1.4" fill="#000000" fill-opacity="0.55"/>)svg"
     R"svg(<rect x="11" y="57" width="14" height="5" fill="#000000" fill-opacity="0.55" stroke="none"/>)svg"
     R"svg(<path d="M9 62H27V82Q27 90 18 90Q9 90 9 82Z" fill="#000000" fill-opacity="0.16"/>)svg"
     R"svg(<path d="M9.6 65H26.4M9.6 68H26.4M9.6 71H26.4M9.6 74H26.4M9.6 77H26.4M9.6 80H26.4M9.6 83H26.4" stroke-width="0.6" stroke-opacity="0.55"/>)svg"
     R"svg(<path d="M10 63L27 80M16 62.5L27 73.5M10 70L26 86M10 77L21 88.5M10 83L14 87M26 63L9 80M20 62.5L9 73.5M26 70L10 86M26 77L15 88.5M26 83L22 87" stroke-width="0.6" stroke-opacity="0.25"/>)svg"
     R"svg(<ellipse cx="18" cy="73" rx="5" ry="6.5" fill="#000000" fill-opacity="0.3" stroke-width="0.8" stroke-opacity="0.6"/>)svg"
     R"svg(<ellipse cx="18" cy="73" rx="2" ry="3" fill="#000000" fill-opacity="0.45" stroke="none"/>)svg"
     R"svg(<path d="M21.5 15H25L24 57H21Z" fill="#000000" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<path d="M23 62H27V82Q27 88.5 23 89.5Z" fill="#000000" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<rect x="12.6" y="17" width="1.5" height="38" fill="#ffffff" fill-opacity="0.2" stroke="none"/>)svg"
     R"svg(<rect x="10.6" y="64" width="1.2" height="18" fill="#ffffff" fill-opacity="0.18" stroke="none"/>)svg"
     R"svg(<path d="M13 31H23" stroke-width="0.7" stroke-opacity="0.4"/>)svg"
     R"svg(<path d="M13.5 52H22.5" stroke-width="0.7" stroke-opacity="0.4"/>)svg"
     R"svg(<path d="M12 57.5H24M12 61.5H24" stroke-width="0.6" stroke-opacity="0.5"/>)svg"
     R"svg(<path d="M15 89.3H21" stroke-width="0.8" stroke-opacity="0.5"/>)svg"
     R"svg(</svg>)svg"},
    // valve condenser: yoke, flaring body, large meshed head, capsule
    {"u47", ICON_ROOT
     R"svg(<path d="M18 3V21"/>)svg"
     R"svg(<rect x="15.5" y="21" width="5" height="4" rx="0.8" fill="#000000" fill-opacity="0.45"/>)svg"
     R"svg(<path d="M6 44V30Q6 26 10 26H26Q30 26 30 30V44" stroke-width="0.9"/>)svg"
     R"svg(<circle cx="6" cy="44" r="2.2" fill="#000000" fill-opacity="0.5"/>)svg"
     R"svg(<circle cx="30" cy="44" r="2.2" fill="#000000" fill-opacity="0.5"/>)svg"
     R"svg(<path d="M12 28H24L31 61H5Z" fill="#000000" fill-opacity="0.3"/>)svg"
     R"svg(<circle cx="18" cy="38" r="1.4" fill="#000000" fill-opacity="0.55"/>)svg"
     R"svg(<rect x="5" y="61" width="26" height="5" fill="#000000" fill-opacity="0.55" stroke="none"/>)svg"
     R"svg(<path d="M6 66H30V80Q30 90 18 90Q6 90 6 80Z" fill="#000000" fill-opacity="0.16"/>)svg"
     R"svg(<path d="M6.6 69H29.4M6.6 72H29.4M6.6 75H29.4M6.6 78H29.4M6.6 81H29.4M6.6 84H29.4M9 87H27" stroke-width="0.6" stroke-opacity="0.55"/>)svg"
     R"svg(<path d="M7 67L29 87M14 66.5L29.5 80M7 74L22 88.7M29 67L7 87M22 66.5L6.5 80M29 74L14 88.7" stroke-width="0.6" stroke-opacity="0.25"/>)svg"
     R"svg(<ellipse cx="18" cy="76" rx="6.5" ry="7" fill="#000000" fill-opacity="0.3" stroke-width="0.8" stroke-opacity="0.6"/>)svg"
     R"svg(<ellipse cx="18" cy="76" rx="2.6" ry="3.2" fill="#000000" fill-opacity="0.45" stroke="none"/>)svg"
     R"svg(<path d="M21.5 28H24L31 61H26Z" fill="#000000" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<path d="M25 66H30V80Q30 88.5 25 89.4Z" fill="#000000" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<rect x="13.8" y="31" width="1.4" height="24" fill="#ffffff" fill-opacity="0.2" stroke="none"/>)svg"
     R"svg(<rect x="8" y="68" width="1.3" height="14" fill="#ffffff" fill-opacity="0.18" stroke="none"/>)svg"
     R"svg(<path d="M10.5 50H25.5" stroke-width="0.7" stroke-opacity="0.4"/>)svg"
     R"svg(<path d="M6 61.5H30M6 65.5H30" stroke-width="0.6" stroke-opacity="0.5"/>)svg"
     R"svg(<path d="M11 26.8V28M25 26.8V28" stroke-width="0.8" stroke-opacity="0.6"/>)svg"
     R"svg(<path d="M15 89.4H21" stroke-width="0.8" stroke-opacity="0.5"/>)svg"
     R"svg(</svg>)svg"},
    // ribbon: capsule-shaped body, window with the corrugated ribbon between rails
    {"ribbon", ICON_ROOT
     R"svg(<path d="M18 3V11"/>)svg"
     R"svg(<rect x="15.5" y="11" width="5" height="4" rx="0.8" fill="#000000" fill-opacity="0.45"/>)svg"
     R"svg(<path d="M11 21Q11 15 18 15Q25 15 25 21V84Q25 90 18 90Q11 90 11 84Z" fill="#000000" fill-opacity="0.3"/>)svg"
     R"svg(<rect x="13" y="54" width="10" height="30" rx="1" fill="#000000" fill-opacity="0.12" stroke-width="0.8"/>)svg"
     R"svg(<path d="M14.5 55V83M21.5 55V83" stroke-width="0.7" stroke-opacity="0.7"/>)svg"
     R"svg(<path d="M18 55L16 57L20 59L16 61L20 63L16 65L20 67L16 69L20 71L16 73L20 75L16 77L20 79L16 81L18 83" stroke-width="0.6" stroke-opacity="0.75"/>)svg"
     R"svg(<path d="M12 24H24M12 27H24M12 30H24M12 33H24M12 36H24M12 39H24" stroke-width="0.7" stroke-opacity="0.45"/>)svg"
     R"svg(<path d="M13 58H23M13 68H23M13 78H23" stroke-width="0.6" stroke-opacity="0.3"/>)svg"
     R"svg(<rect x="11" y="46" width="14" height="4" fill="#000000" fill-opacity="0.5" stroke="none"/>)svg"
     R"svg(<path d="M22 15.6Q25 16.8 25 21V84Q25 88.8 22 89.6Z" fill="#000000" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<rect x="12.6" y="20" width="1.4" height="24" fill="#ffffff" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<rect x="12.6" y="52" width="1" height="32" fill="#ffffff" fill-opacity="0.18" stroke="none"/>)svg"
     R"svg(<circle cx="18" cy="48" r="0.9" fill="#000000" fill-opacity="0.5" stroke="none"/>)svg"
     R"svg(<path d="M13 87.5H23" stroke-width="0.8" stroke-opacity="0.5"/>)svg"
     R"svg(<path d="M11 51H25" stroke-width="0.7" stroke-opacity="0.4"/>)svg"
     R"svg(</svg>)svg"},
    // flat instrument dynamic: connector bar, narrow neck with switch, wide flat head
    {"e906", ICON_ROOT
     R"svg(<path d="M18 3V17"/>)svg"
     R"svg(<rect x="15.5" y="17" width="5" height="4" rx="0.8" fill="#000000" fill-opacity="0.45"/>)svg"
     R"svg(<path d="M13.5 19H22.5" stroke-width="0.9" stroke-opacity="0.75"/>)svg"
     R"svg(<path d="M15 21H21V51H15Z" fill="#000000" fill-opacity="0.3"/>)svg"
     R"svg(<rect x="16.4" y="30" width="3.2" height="6" rx="0.8" fill="#000000" fill-opacity="0.5" stroke-width="0.7"/>)svg"
     R"svg(<path d="M8.5 51H27.5Q32 51 32 55.5V85.5Q32 90 27.5 90H8.5Q4 90 4 85.5V55.5Q4 51 8.5 51Z" fill="#000000" fill-opacity="0.3"/>)svg"
     R"svg(<rect x="8" y="56" width="20" height="29" rx="2.5" fill="#000000" fill-opacity="0.14" stroke-width="0.8"/>)svg"
     R"svg(<path d="M8.8 59H27.2M8.8 62H27.2M8.8 65H27.2M8.8 68H27.2M8.8 71H27.2M8.8 74H27.2M8.8 77H27.2M8.8 80H27.2M8.8 83H27.2" stroke-width="0.6" stroke-opacity="0.55"/>)svg"
     R"svg(<path d="M11 56.6V84.4M14 56.6V84.4M17 56.6V84.4M20 56.6V84.4M23 56.6V84.4M26 56.6V84.4" stroke-width="0.6" stroke-opacity="0.3"/>)svg"
     R"svg(<path d="M19.6 21H21V51H19.6Z" fill="#000000" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<path d="M28.5 51.1Q32 51.6 32 55.5V85.5Q32 89.4 28.5 89.9Z" fill="#000000" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<rect x="15.7" y="23" width="1" height="26" fill="#ffffff" fill-opacity="0.2" stroke="none"/>)svg"
     R"svg(<rect x="5.4" y="55" width="1.3" height="30" fill="#ffffff" fill-opacity="0.22" stroke="none"/>)svg"
     R"svg(<path d="M14 88.2H22" stroke-width="0.8" stroke-opacity="0.5"/>)svg"
     R"svg(<path d="M18 88.8V90" stroke-width="0.8" stroke-opacity="0.6"/>)svg"
     R"svg(</svg>)svg"},
};
#undef ICON_ROOT

// Index over iconTexts for lookup by id. The map copies the ids into strings but stores the icon
// texts as bare pointers, which is sound because they point at string literals. Anything added
// here from a temporary string would leave a dangling pointer.
const std::map<std::string, const char*>& icons()
{
    // The lambda lets the map be filled with ordinary code and still end up const. As a
    // function-local static it is built once, on the first call, and the language guarantees that
    // simultaneous first calls wait for that one construction.
    static const std::map<std::string, const char*> table = []
    {
        std::map<std::string, const char*> m;
        // emplace does not overwrite, so if two entries shared an id the first in the array would
        // win here, while micIconIds would list that id twice. Ids in iconTexts therefore have to
        // stay unique.
        for (const auto& [id, text] : iconTexts)
            m.emplace(id, text);
        return m;
    }();
    return table;
}

// Replaces the value of every `name="..."` by 1. Built into a new text rather than edited
// in place: the in-place replace trips a false restrict warning of g++ 12.
std::string withAttributeOne(std::string_view text, std::string_view name)
{
    // The key includes the equals sign and the opening quote, so for "fill-opacity" it is 14
    // characters long and a plain fill="..." does not match. Nothing checks what stands before the
    // name, though: "opacity" would also match the tail of fill-opacity and stroke-opacity, and
    // "width" the tail of stroke-width. Callers must pass the full attribute name.
    const std::string key = std::string(name) + "=\"";
    std::string out;
    std::size_t from = 0;
    // The position is assigned inside the condition before it is read, so it needs no initial
    // value. Each pass handles one match, and the search then resumes in the source text, not in
    // the output.
    for (std::size_t at; (at = text.find(key, from)) != std::string_view::npos;)
    {
        const std::size_t start = at + key.size();
        // The value runs from start up to its closing quote. With fill-opacity="0.45" at position
        // 0, start is 14 and end is 18, the place of the quote. If the closing quote were absent,
        // find would return npos; the min turns that into the text length, so the rest counts as
        // the value and the later substr calls stay in range.
        const std::size_t end = std::min(text.find('"', start), text.size());
        // Copies everything since the previous match together with the key and its opening quote,
        // but not the old value. The closing quote is not written here: from is set to its
        // position, so it goes out with the next chunk or with the tail.
        out.append(text.substr(from, start - from));
        out += '1';
        from = end;
    }
    // from never exceeds the text length, so substr cannot throw. With no match at all, from is
    // still 0 and the whole text is copied unchanged.
    out.append(text.substr(from));
    return out;
}

// Replaces each occurrence of one text by another, scanning from left to right without overlaps:
// replacing "aa" by "b" in "aaa" gives "ba". The text searched for must not be empty, because an
// empty match would leave from where it is and the loop would not end.
std::string withReplaced(std::string_view text, std::string_view what, std::string_view by)
{
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string_view::npos; from = at + what.size())
    {
        // Only source text is searched, never what was just appended, so the replacement may
        // itself contain the searched text without being expanded again.
        out.append(text.substr(from, at - from));
        out.append(by);
    }
    out.append(text.substr(from));
    return out;
}
} // namespace

// Tries three sources in order: the plain table, the cache of solid variants, and finally a fresh
// derivation from the plain icon. Returns null for an id that none of them can serve, so callers
// have to check. The caller does not own the text and must not free it. The cache is filled
// without a lock, so calls must not overlap between threads.
const char* micIcon(const std::string& id)
{
    const auto& table = icons();
    // The exact id comes first, so an array entry whose own id ended in "-solid" would be returned
    // as drawn, ahead of any derived variant.
    if (const auto found = table.find(id); found != table.end())
        return found->second;

    static constexpr std::string_view suffix = "-solid";
    // The length test has to come first: it keeps the unsigned subtraction from wrapping on short
    // ids, and it also refuses a bare "-solid", which would leave an empty base id. For
    // "u87-solid", 9 characters long, the comparison starts at position 3 and covers the last 6
    // characters.
    if (id.size() <= suffix.size() || id.compare(id.size() - suffix.size(), suffix.size(), suffix) != 0)
        return nullptr;

    // Derived on demand and kept: callers hold the returned pointers for the run.
    static std::map<std::string, std::string> solid;
    // Returning the cached string keeps the pointer the same for each request of one id. Failed
    // lookups are not stored, so asking repeatedly for unknown ids does not make the map grow.
    if (const auto found = solid.find(id); found != solid.end())
        return found->second.c_str();

    // "u87-solid" is cut to "u87" and looked up among the plain icons alone. A doubled suffix is
    // therefore refused: "u87-solid-solid" leaves "u87-solid", which is not in the table, and the
    // result is null.
    const auto base = table.find(id.substr(0, id.size() - suffix.size()));
    if (base == table.end())
        return nullptr;
    // Shading in the plain icons comes from partly transparent layers, so setting their opacity to
    // 1 merges those layers into one silhouette. Shapes with no fill of their own inherit
    // fill="none" from the root and remain outlines.
    std::string text = withAttributeOne(base->second, "fill-opacity");
    // The argument is a view into text itself. That works because the function returns a separate
    // string, which is assigned to text only after the view is no longer used.
    text = withAttributeOne(text, "stroke-opacity");
    // Highlight strips are white at low opacity, and with opacity 1 they would show as hard white
    // bars across the shape. Blackening them lets them vanish into the body: fill="#ffffff"
    // fill-opacity="0.22" ends up as fill="#000000" fill-opacity="1".
    text = withReplaced(text, "#ffffff", "#000000");
    // Inserting into a std::map does not move existing entries, so pointers handed out earlier
    // stay valid as more variants are added. That holds as long as entries are neither erased nor
    // modified. A container that relocates its elements, such as a vector of strings, would break
    // callers that keep the pointer.
    return solid.emplace(id, std::move(text)).first->second.c_str();
}

// Lists the plain ids in array order, starting with md421, and not in the sorted order of the
// lookup map. Solid variants are left out; a caller gets one by appending "-solid" to a listed id.
// The reference stays valid for the run, since the vector is built once and not changed
// afterwards.
const std::vector<std::string>& micIconIds()
{
    static const std::vector<std::string> ids = []
    {
        std::vector<std::string> v;
        // Reads the array and not icons(), because the map has already lost the order in which the
        // entries were written.
        for (const auto& entry : iconTexts)
            v.emplace_back(entry.first);
        return v;
    }();
    return ids;
}
} // namespace ravik::ui
