// The table of the application kit's texts: English source texts, then one row per
// language with the translations in the same order. Braced names stay untranslated.
#include "appkit/Texts.h"

#include <array>
#include <cstdlib>

namespace velmora::appkit
{
// The table below uses this constant as its fifth entry, so the wording exists once and a caller
// that passes it to translate() finds the fifth translation of a row. An edit here leaves those
// translations as they are, so they have to be brought into line by hand.
const char* const githubPrivacyNote = "The request goes to github.com, which sees your IP address and this product's name and version. Nothing reaches us, and the versions are compared here on your machine.";

namespace
{
// Sets the length of the English table and of each language's row. Too many entries fail to
// compile, but too few compile and leave null pointers at the end. A new text therefore needs a
// higher count and one entry at the same position in the English table and in all eleven rows.
constexpr int messageCount = 17;

// These texts are the lookup keys as well as the English wording. translate() compares them whole,
// so a caller's text must agree to the last character, or it comes back untranslated. The position
// found here picks the translation: "Close" is at index 8, and index 8 of the German row is
// "Schließen". The first match wins, so a word that needs two different translations needs two
// different English texts.
const std::array<const char*, messageCount> englishTexts {
    "{product} {version} ({format}). Click for updates",
    "Check for updates",
    "Automatically, once a day",
    "Asks GitHub for the latest release. Nothing is sent to us.",
    githubPrivacyNote,
    "Asks {site} for the latest release.",
    "The request goes to {site}, the maker's site, which sees your IP address and this product's name and version. Nothing else is sent, and the versions are compared here on your machine.",
    "Like the app?",
    "Close",
    "Copy build stamp",
    "copied",
    "Checking for updates",
    "Could not check (offline?)",
    "Up to date",
    "Update available: v{version}, download",
    "Latest release: v{version}, download",
    "Download",
};

// Only the position ties a translation to its source text. The compiler checks the type but not
// the order, so two swapped entries would show the wrong text without any error.
struct Language
{
    // A bare code in lower case, because languageFromTag() cuts off the region and lowers the case
    // before it compares; an entry such as "pt-BR" would never be matched by it.
    const char* code;
    // Held as UTF-8 bytes, which is how translate() reads them.
    std::array<const char*, messageCount> translations;
};

// Both languageFromTag() and translate() search this table, so adding a row, and raising the count
// of 11, is enough to make a language selectable and translated. English has no row because its
// texts are the source. A placeholder may stand anywhere in a translation, since
// fillPlaceholders() finds it by name: {site} comes second in the English "Asks {site} for the
// latest release." and after three words in the Turkish.
const std::array<Language, 11> translatedLanguages {{
    {"de",
     {
         "{product} {version} ({format}). Klicken für Updates",
         "Nach Updates suchen",
         "Automatisch, einmal am Tag",
         "Fragt GitHub nach der neuesten Version. An uns wird nichts gesendet.",
         "Die Anfrage geht an github.com; GitHub sieht Ihre IP-Adresse sowie Namen und Version dieses Produkts. Bei uns kommt nichts an, und die Versionen werden hier auf Ihrem Rechner verglichen.",
         "Fragt {site} nach der neuesten Version.",
         "Die Anfrage geht an {site}, die Website des Herstellers; sie sieht Ihre IP-Adresse sowie Namen und Version dieses Produkts. Sonst wird nichts gesendet, und die Versionen werden hier auf Ihrem Rechner verglichen.",
         "Gefällt Ihnen die App?",
         "Schließen",
         "Build-Stempel kopieren",
         "kopiert",
         "Suche nach Updates",
         "Prüfung fehlgeschlagen (offline?)",
         "Aktuell",
         "Update verfügbar: v{version}, herunterladen",
         "Neueste Version: v{version}, herunterladen",
         "Herunterladen",
     }},
    {"uk",
     {
         "{product} {version} ({format}). Натисніть, щоб відкрити оновлення",
         "Перевірити оновлення",
         "Автоматично, раз на день",
         "Питає GitHub про останню версію. Нам нічого не надсилається.",
         "Запит іде на github.com: GitHub бачить вашу IP-адресу, назву й версію цього продукту. До нас нічого не потрапляє, а версії порівнюються тут, на вашому комп'ютері.",
         "Питає {site} про останню версію.",
         "Запит іде на {site}, сайт розробника: він бачить вашу IP-адресу, назву й версію цього продукту. Більше нічого не надсилається, а версії порівнюються тут, на вашому комп'ютері.",
         "Застосунок до вподоби?",
         "Закрити",
         "Скопіювати штамп збірки",
         "скопійовано",
         "Перевіряємо оновлення",
         "Не вдалося перевірити (немає мережі?)",
         "Остання версія",
         "Є оновлення: v{version}, завантажити",
         "Останній реліз: v{version}, завантажити",
         "Завантажити",
     }},
    {"ru",
     {
         "{product} {version} ({format}). Нажмите, чтобы открыть обновления",
         "Проверить обновления",
         "Автоматически, раз в день",
         "Спрашивает у GitHub последнюю версию. Нам ничего не отправляется.",
         "Запрос уходит на github.com: GitHub видит ваш IP-адрес, название и версию этого продукта. К нам ничего не попадает, а версии сравниваются здесь, на вашем компьютере.",
         "Спрашивает у {site} последнюю версию.",
         "Запрос уходит на {site}, сайт разработчика: он видит ваш IP-адрес, название и версию этого продукта. Больше ничего не отправляется, а версии сравниваются здесь, на вашем компьютере.",
         "Зашло приложение?",
         "Закрыть",
         "Скопировать штамп сборки",
         "скопировано",
         "Проверяем обновления",
         "Не удалось проверить (нет сети?)",
         "Последняя версия",
         "Есть обновление: v{version}, скачать",
         "Последний релиз: v{version}, скачать",
         "Скачать",
     }},
    {"cs",
     {
         "{product} {version} ({format}). Kliknutím otevřeš aktualizace",
         "Zkontrolovat aktualizace",
         "Automaticky, jednou denně",
         "Zeptá se GitHubu na nejnovější verzi. Nám se nic neposílá.",
         "Požadavek jde na github.com, který uvidí tvou IP adresu a název a verzi tohoto produktu. K nám se nic nedostane a verze se porovnávají tady, na tvém počítači.",
         "Zeptá se webu {site} na nejnovější verzi.",
         "Požadavek jde na {site}, web výrobce, který uvidí tvou IP adresu a název a verzi tohoto produktu. Nic dalšího se neposílá a verze se porovnávají tady, na tvém počítači.",
         "Líbí se ti aplikace?",
         "Zavřít",
         "Kopírovat razítko sestavení",
         "zkopírováno",
         "Kontroluji aktualizace",
         "Nepodařilo se zkontrolovat (offline?)",
         "Aktuální",
         "Je dostupná aktualizace: v{version}, stáhnout",
         "Nejnovější verze: v{version}, stáhnout",
         "Stáhnout",
     }},
    {"es",
     {
         "{product} {version} ({format}). Haga clic para ver las actualizaciones",
         "Buscar actualizaciones",
         "Automáticamente, una vez al día",
         "Pregunta a GitHub por la última versión. No se nos envía nada.",
         "La solicitud va a github.com, que ve su dirección IP y el nombre y la versión de este producto. A nosotros no nos llega nada, y las versiones se comparan aquí, en su equipo.",
         "Pregunta a {site} por la última versión.",
         "La solicitud va a {site}, el sitio del fabricante, que ve su dirección IP y el nombre y la versión de este producto. No se envía nada más, y las versiones se comparan aquí, en su equipo.",
         "¿Le gusta la aplicación?",
         "Cerrar",
         "Copiar el sello de compilación",
         "copiado",
         "Buscando actualizaciones",
         "No se pudo comprobar (¿sin conexión?)",
         "Actualizado",
         "Actualización disponible: v{version}, descargar",
         "Última versión: v{version}, descargar",
         "Descargar",
     }},
    {"fr",
     {
         "{product} {version} ({format}). Cliquez pour les mises à jour",
         "Rechercher des mises à jour",
         "Automatiquement, une fois par jour",
         "Demande à GitHub la dernière version. Rien ne nous est envoyé.",
         "La requête va à github.com, qui voit votre adresse IP ainsi que le nom et la version de ce produit. Rien ne nous parvient, et les versions sont comparées ici, sur votre machine.",
         "Demande à {site} la dernière version.",
         "La requête va à {site}, le site de l'éditeur, qui voit votre adresse IP ainsi que le nom et la version de ce produit. Rien d'autre n'est envoyé, et les versions sont comparées ici, sur votre machine.",
         "L'appli vous plaît ?",
         "Fermer",
         "Copier le tampon de build",
         "copié",
         "Recherche de mises à jour",
         "Vérification impossible (hors ligne ?)",
         "À jour",
         "Mise à jour disponible : v{version}, télécharger",
         "Dernière version : v{version}, télécharger",
         "Télécharger",
     }},
    {"it",
     {
         "{product} {version} ({format}). Clicchi per gli aggiornamenti",
         "Cercare aggiornamenti",
         "Automaticamente, una volta al giorno",
         "Chiede a GitHub l'ultima versione. Non ci viene inviato nulla.",
         "La richiesta va a github.com, che vede il suo indirizzo IP e il nome e la versione di questo prodotto. A noi non arriva nulla, e le versioni vengono confrontate qui, sul suo computer.",
         "Chiede a {site} l'ultima versione.",
         "La richiesta va a {site}, il sito del produttore, che vede il suo indirizzo IP e il nome e la versione di questo prodotto. Non viene inviato nient'altro, e le versioni vengono confrontate qui, sul suo computer.",
         "Le piace l'app?",
         "Chiudere",
         "Copiare il timbro di build",
         "copiato",
         "Ricerca aggiornamenti in corso",
         "Verifica non riuscita (offline?)",
         "Aggiornato",
         "Aggiornamento disponibile: v{version}, scaricare",
         "Ultima versione: v{version}, scaricare",
         "Scaricare",
     }},
    {"pl",
     {
         "{product} {version} ({format}). Kliknij, aby zobaczyć aktualizacje",
         "Sprawdź aktualizacje",
         "Automatycznie, raz dziennie",
         "Pyta GitHub o najnowszą wersję. Nic nie trafia do nas.",
         "Zapytanie trafia do github.com, który widzi twój adres IP oraz nazwę i wersję tego produktu. Do nas nic nie trafia, a wersje są porównywane tutaj, na twoim komputerze.",
         "Pyta stronę {site} o najnowszą wersję.",
         "Zapytanie trafia do {site}, strony twórcy, która widzi twój adres IP oraz nazwę i wersję tego produktu. Nic więcej nie jest wysyłane, a wersje są porównywane tutaj, na twoim komputerze.",
         "Podoba ci się aplikacja?",
         "Zamknij",
         "Kopiuj stempel kompilacji",
         "skopiowano",
         "Sprawdzam aktualizacje",
         "Nie udało się sprawdzić (offline?)",
         "Aktualna wersja",
         "Dostępna aktualizacja: v{version}, pobierz",
         "Najnowsze wydanie: v{version}, pobierz",
         "Pobierz",
     }},
    {"pt",
     {
         "{product} {version} ({format}). Clique para ver as atualizações",
         "Procurar atualizações",
         "Automaticamente, uma vez por dia",
         "Pergunta ao GitHub qual é a versão mais recente. Nada é enviado para nós.",
         "A solicitação vai para o github.com, que vê seu endereço IP e o nome e a versão deste produto. Nada chega até nós, e as versões são comparadas aqui, no seu computador.",
         "Pergunta ao {site} qual é a versão mais recente.",
         "A solicitação vai para o {site}, o site do fabricante, que vê seu endereço IP e o nome e a versão deste produto. Nada mais é enviado, e as versões são comparadas aqui, no seu computador.",
         "Curtiu o app?",
         "Fechar",
         "Copiar o carimbo da build",
         "copiado",
         "Procurando atualizações",
         "Não foi possível verificar (offline?)",
         "Atualizado",
         "Atualização disponível: v{version}, baixar",
         "Versão mais recente: v{version}, baixar",
         "Baixar",
     }},
    {"ro",
     {
         "{product} {version} ({format}). Dă clic pentru actualizări",
         "Caută actualizări",
         "Automat, o dată pe zi",
         "Întreabă GitHub care e cea mai nouă versiune. Nu ni se trimite nimic.",
         "Cererea ajunge la github.com, care îți vede adresa IP și numele și versiunea acestui produs. La noi nu ajunge nimic, iar versiunile sunt comparate aici, pe calculatorul tău.",
         "Întreabă {site} care e cea mai nouă versiune.",
         "Cererea ajunge la {site}, site-ul producătorului, care îți vede adresa IP și numele și versiunea acestui produs. Nu se trimite nimic altceva, iar versiunile sunt comparate aici, pe calculatorul tău.",
         "Îți place aplicația?",
         "Închide",
         "Copiază ștampila de build",
         "copiat",
         "Se caută actualizări",
         "Verificarea a eșuat (offline?)",
         "La zi",
         "Actualizare disponibilă: v{version}, descarcă",
         "Cea mai nouă versiune: v{version}, descarcă",
         "Descarcă",
     }},
    {"tr",
     {
         "{product} {version} ({format}). Güncellemeler için tıkla",
         "Güncellemeleri denetle",
         "Otomatik, günde bir kez",
         "GitHub'a en son sürümü sorar. Bize hiçbir şey gönderilmez.",
         "İstek github.com adresine gider; GitHub IP adresini ve bu ürünün adını ve sürümünü görür. Bize hiçbir şey ulaşmaz, sürümler burada, senin bilgisayarında karşılaştırılır.",
         "En son sürümü {site} sitesine sorar.",
         "İstek üreticinin sitesi {site} adresine gider; site IP adresini ve bu ürünün adını ve sürümünü görür. Başka hiçbir şey gönderilmez, sürümler burada, senin bilgisayarında karşılaştırılır.",
         "Uygulamayı beğendin mi?",
         "Kapat",
         "Derleme damgasını kopyala",
         "kopyalandı",
         "Güncellemeler denetleniyor",
         "Denetlenemedi (çevrimdışı mı?)",
         "Güncel",
         "Güncelleme var: v{version}, indir",
         "En son sürüm: v{version}, indir",
         "İndir",
     }},
}};
} // namespace

// Reduces a locale tag to a code that has a row in the table, or to "en". The result is thus fit
// to be passed to translate() as it is. An empty tag and a language without a row both give "en".
juce::String languageFromTag (const juce::String& tag)
{
    // Each cut leaves the text whole if its separator is missing, so the different ways of writing
    // a tag go through the same chain. "de-DE" becomes "de" at the first cut. "pt_BR.UTF-8"
    // becomes "pt_BR.UTF", then "pt". "C.UTF-8" becomes "C.UTF", then "C", and ends as "c", which
    // has no row.
    const juce::String code = tag.trim().upToFirstOccurrenceOf ("-", false, false).upToFirstOccurrenceOf ("_", false, false)
                                  .upToFirstOccurrenceOf (".", false, false).toLowerCase();
    // English is a known language without a row, so it is answered before the search.
    if (code == "en")
        return "en";
    for (const auto& language : translatedLanguages)
        if (code == language.code)
            return code;
    return "en";
}

// The language is settled at the first call and kept. A later change to the environment or to the
// system's setting has no effect on a running process, so texts fetched at different times stay in
// one language.
juce::String displayLanguage()
{
    // A local static is initialised once, even if several threads make the first call together. An
    // empty variable is passed over like one that is not set: with LC_ALL empty, LC_MESSAGES unset
    // and LANG "fr_FR.UTF-8" the result is "fr". A variable with an unlisted language still
    // decides: LC_ALL "C" gives "en", and LANG is not looked at.
    static const juce::String language = []
    {
        // The first variable that is set decides, as for any POSIX program's messages.
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            if (const char* value = std::getenv (name); value != nullptr && *value != '\0')
                return languageFromTag (value);
        // Reached only if none of the three variables holds a value. The system's answer may carry
        // a region too, so it is reduced in the same way.
        return languageFromTag (juce::SystemStats::getDisplayLanguage());
    }();
    return language;
}

// Finds the row by language, then the entry by its English text, and returns the given text itself
// if either is missing. The language has to be a bare code as in the table: "de" turns "Close"
// into "Schließen", while "de-DE" matches no row and leaves "Close".
juce::String translate (const char* text, std::string_view language)
{
    // A null text is treated as an empty one, because a string_view must not be built from a null
    // pointer. No source text is empty, so the result is then an empty string.
    const std::string_view source = text != nullptr ? text : "";
    for (const auto& row : translatedLanguages)
    {
        if (language != row.code)
            continue;
        // The comparison is by content and not by address, so a caller may pass its own literal.
        // If no entry matches, the outer loop runs on, but each code occurs once, so no other row
        // can answer and the last return is reached.
        for (int i = 0; i < messageCount; ++i)
            if (source == englishTexts[static_cast<size_t> (i)])
                return juce::String::fromUTF8 (row.translations[static_cast<size_t> (i)]);
    }
    // English takes this way, as does any language or text that the table does not hold. Texts
    // outside the table are thus shown as written, and they must be UTF-8 as well.
    return juce::String::fromUTF8 (source.data(), static_cast<int> (source.size()));
}

// The temporary std::string lives until the end of the full expression, so the string_view made
// from it stays valid throughout the call.
juce::String translate (const char* text) { return translate (text, displayLanguage().toStdString()); }

// Replaces each {key} that has a placeholder in one pass from left to right. An inserted value is
// not scanned again, so braces inside a value stay as they are. A key without a placeholder keeps
// its braces in the output. Call it after translate(), because a text that is already filled in no
// longer matches its English source.
juce::String fillPlaceholders (const juce::String& text, std::initializer_list<Placeholder> placeholders)
{
    // The work is done on UTF-8 bytes. Both braces are ASCII and cannot occur inside a multibyte
    // character, so a search by bytes does not split one.
    const std::string in = text.toStdString();
    std::string out;
    // Only a starting size; the string grows if the values are longer than their placeholders.
    out.reserve (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (in[i] == '{')
        {
            // Takes the nearest closing brace, even past another opening one. In "{a{b}" the first
            // key read is "a{b", which normally has no match, so the brace is copied and the scan
            // goes on to find "{b}" by itself.
            const size_t close = in.find ('}', i + 1);
            if (close != std::string::npos)
            {
                // A view into the local copy, which is not changed while the loop runs, so looking
                // up a key copies nothing.
                const std::string_view key (in.data() + i + 1, close - i - 1);
                const Placeholder* match = nullptr;
                for (const auto& p : placeholders)
                    if (p.key == key)
                        match = &p; // the last one with the key wins
                if (match != nullptr)
                {
                    out += match->value.toStdString();
                    // Leaves i on the closing brace, and the loop's own ++i steps past it. In
                    // "v{version}, download" the braces are at 1 and 9, so copying resumes at 10
                    // with the comma.
                    i = close;
                    continue;
                }
            }
        }
        // Ordinary bytes arrive here, and so does an opening brace that has no partner or an
        // unknown key. Only that one byte is copied, and the text after it is scanned as usual.
        out += in[i];
    }
    return juce::String::fromUTF8 (out.data(), static_cast<int> (out.size()));
}

// Gives a view of the table itself and not a copy. The table has static storage, so the view may
// be kept, and its order is that of the entries in each language's row.
std::span<const char* const> sourceTexts() { return englishTexts; }
} // namespace velmora::appkit
