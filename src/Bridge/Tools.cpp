/*
 * Holds the table of tools offered to the MCP client and turns each tool call into one HTTP
 * request to the application. makeTools builds the entries through four factories, which pair a
 * tool's schema with a run function that sends a GET with query parameters or a POST with a JSON
 * body. tools() creates the table on first use and keeps it for the life of the process, and
 * toolByName looks entries up through an index of pointers into it. When a tool runs, query and
 * pick copy just the arguments named in its entry, so the rest of what the client sent is left
 * behind.
 */
#include "Bridge/Tools.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>

namespace quavel::mcp {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Json type(const char* name) { return Json{{"type", name}}; }
Json described(const char* typeName, const char* description) {
    return Json{{"type", typeName}, {"description", description}};
}
// Taking a vector keeps "enum" a JSON array whatever the number of values.
Json choice(std::vector<std::string> values) { return Json{{"type", "string"}, {"enum", std::move(values)}}; }
Json integerArray() { return Json{{"type", "array"}, {"items", type("integer")}}; }

// The four request forms.
Tool plainRead(std::string name, std::string description, std::string path) {
    // The initializer follows the member order of Tool: name, description, properties, required
    // arguments, the read-only flag and the run function, which is filled in on the next line.
    Tool t{std::move(name), std::move(description), Json::object(), {}, true, {}};
    // The path is moved into the lambda because run is called long after this function has
    // returned; a reference to the parameter would dangle. The arguments are ignored, as the
    // schema declares none.
    t.run = [path = std::move(path)](const Json&, Api& api) { return api.call("GET", path, {}, std::nullopt); };
    return t;
}

// Each pair maps a tool argument to the name of the query parameter it becomes, so the two sides
// can use different names.
Tool queryRead(std::string name, std::string description, Json properties, std::vector<std::string> required,
               std::string path, Pairs pairs) {
    Tool t{std::move(name), std::move(description), std::move(properties), std::move(required), true, {}};
    t.run = [path = std::move(path), pairs = std::move(pairs)](const Json& args, Api& api) {
        return api.call("GET", path, query(args, pairs), std::nullopt);
    };
    return t;
}

// The tool is marked as not read-only and its arguments travel in the body under their own names.
// An argument must stand both in properties, so that the client learns of it, and in names, so
// that it is forwarded.
Tool bodyWrite(std::string name, std::string description, Json properties, std::vector<std::string> required,
               std::string path, std::vector<std::string> names) {
    Tool t{std::move(name), std::move(description), std::move(properties), std::move(required), false, {}};
    t.run = [path = std::move(path), names = std::move(names)](const Json& args, Api& api) {
        return api.call("POST", path, {}, pick(args, names));
    };
    return t;
}

// The application's member is "device"; the tool calls it "output" and takes "device" too.
Tool outputChoice(std::string name, std::string description, Json properties) {
    Tool t{std::move(name), std::move(description), std::move(properties), {}, false, {}};
    t.run = [](const Json& args, Api& api) {
        // pick leaves out switches the caller did not give, so a call that only changes the device
        // carries no value for them.
        Json body = pick(args, {"exclusive", "auto_rate"});
        auto device = queryText(args, "output");
        // queryText gives nothing for an empty string, so an empty "output" falls through to
        // "device"; when both have text, "output" wins. For example, {"output": "", "device":
        // "DAC"} sends "DAC". With neither, the body has no device member.
        if (!device) device = queryText(args, "device");
        if (device) body["device"] = *device;
        return api.call("POST", "/v1/output", {}, body);
    };
    return t;
}

// Integral values without a fraction, so that the application's integer
// readers take them; other values in their shortest exact form.
std::string numberText(const Json& value) {
    // Booleans become digits because they travel in a query string: true is sent as 1 and false as
    // 0.
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    // The unsigned test has to come first, since is_number_integer is also true for unsigned
    // values and reading one above the int64_t maximum as signed would change it.
    if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
    const double d = value.get<double>();
    // A client may write a whole number as 15.0, which is sent as "15", while 2.5 goes on to
    // dump() and stays "2.5". Below 1e15 a double holds whole numbers exactly, and the text fits
    // the buffer with room to spare.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", d);
        return buf;
    }
    return value.dump();
}

// The order of the entries is the order in which tools/list reports them. Names must be unique, or
// building the index in toolByName throws. The descriptions are sent to the client as they stand,
// so they are part of the tool's behaviour and not just notes.
std::vector<Tool> makeTools() {
    std::vector<Tool> t;
    t.push_back(plainRead(
        "now_playing",
        "Qué está sonando ahora en Quavel (el reproductor audiófilo para ordenador): pista, artista, álbum, formato "
        "(p. ej. FLAC 24/96), posición, volumen, salida de audio y si la ruta de señal es bit-perfect.",
        "/v1/status"));
    // Only "action" is required; the other arguments belong to single actions, as their
    // descriptions say. A seek to 90 seconds is sent as {"action": "seek", "position": 90}.
    t.push_back(bodyWrite(
        "control_playback",
        "Controla la reproducción de Quavel: play, pause, toggle, next, previous, stop, seek (position en segundos), "
        "shuffle (on true/false), repeat (mode off/all/one) o jump (index de la cola). Devuelve el estado resultante.",
        Json{{"action", choice({"play", "pause", "toggle", "next", "previous", "stop", "seek", "shuffle", "repeat",
                                "jump"})},
             {"position", described("number", "Segundos, para seek")},
             {"on", described("boolean", "Para shuffle")},
             {"mode", Json{{"type", "string"}, {"enum", {"off", "all", "one"}}, {"description", "Para repeat"}}},
             {"index", described("integer", "Posición en la cola, para jump")}},
        {"action"}, "/v1/control", {"action", "position", "on", "mode", "index"}));
    // The limits on level and the rule about confirm are told to the client here; run forwards
    // both values unchanged and compares nothing itself.
    t.push_back(bodyWrite(
        "set_volume",
        "Ajusta el volumen de Quavel de 0 a 100 (si la salida tiene volumen propio, es el del propio aparato, "
        "bit-perfect). La escala no es lineal en dB (en muchos aparatos los últimos puntos suben varios dB): para "
        "subir más de 10 puntos de golpe hay que pasar confirm=true; pídelo solo si el usuario lo quiere de verdad. "
        "Consulta now_playing para ver el volumen actual.",
        Json{{"level", Json{{"type", "number"}, {"minimum", 0}, {"maximum", 100}}},
             {"confirm", described("boolean", "Necesario para subidas de más de 10 puntos")}},
        {"level"}, "/v1/volume", {"level", "confirm"}));
    // "query" is renamed to "q" on the way out: {"query": "bach", "limit": 5} becomes q=bach and
    // limit=5. Without a limit the parameter is not sent at all.
    t.push_back(queryRead(
        "search_library",
        "Busca en la biblioteca de Quavel por texto (sin distinguir mayúsculas ni acentos): devuelve artistas, "
        "álbumes (con album_id) y pistas (con id) que coinciden. Úsalo antes de play_music para obtener los "
        "identificadores.",
        Json{{"query", type("string")}, {"limit", described("integer", "Máximo por categoría (15 por defecto)")}},
        {"query"}, "/v1/search", {{"query", "q"}, {"limit", "limit"}}));
    // No argument is required, so an empty call asks for /v1/albums with no parameters. The last
    // list must have a pair for each property, since query() drops an argument without one.
    t.push_back(queryRead(
        "browse_albums",
        "Lista álbumes de la biblioteca, filtrando opcionalmente por artista, género o texto, y ordenando por "
        "artist, recent (añadidos recientemente), year, title o random.",
        Json{{"artist", type("string")},
             {"genre", type("string")},
             {"query", type("string")},
             {"sort", choice({"artist", "recent", "year", "title", "random"})},
             {"limit", type("integer")},
             {"offset", type("integer")}},
        {}, "/v1/albums",
        {{"artist", "artist"}, {"genre", "genre"}, {"query", "q"}, {"sort", "sort"}, {"limit", "limit"},
         {"offset", "offset"}}));
    t.push_back(queryRead("get_album",
                          "Detalle de un álbum con su lista de pistas (id, número, duración, formato).",
                          Json{{"album_id", type("string")}}, {"album_id"}, "/v1/album", {{"album_id", "id"}}));
    t.push_back(queryRead("list_artists",
                          "Lista los artistas de la biblioteca con cuántos álbumes y pistas tiene cada uno; query "
                          "filtra por nombre.",
                          Json{{"query", type("string")}, {"limit", type("integer")}}, {}, "/v1/artists",
                          {{"query", "q"}, {"limit", "limit"}}));
    // The schema marks nothing as required because the source can arrive under any of several
    // names; the rule of one source is given in the description. Its smartlist values come from
    // smartlists(), so a name added there appears in this schema by itself.
    t.push_back(bodyWrite(
        "play_music",
        "Reproduce música en Quavel. Indica UNA fuente: album_id, track_ids (en orden), artist (toda su discografía "
        "en orden cronológico), query (todas las pistas que coinciden), playlist_id (una lista de reproducción) o "
        "smartlist (favorites, played, mostPlayed, eighties, hiRes, dsd, cdQuality, lossy, recent, noReplayGain). "
        "mode: now (sustituye la cola, por defecto), next (a continuación) o queue (al final). shuffle mezcla. "
        "start_track_id empieza un álbum en esa pista.",
        Json{{"album_id", type("string")},
             {"track_ids", integerArray()},
             {"artist", type("string")},
             {"query", type("string")},
             {"radio", described("boolean",
                                 "Radio: pone eso y sigue con música parecida de la biblioteca (mismos artistas y "
                                 "cercanos, géneros, época)")},
             {"playlist_id", described("string", "Id o nombre de una lista de reproducción (ver list_playlists)")},
             {"smartlist", choice(smartlists())},
             {"mode", choice({"now", "next", "queue"})},
             {"shuffle", type("boolean")},
             {"start_track_id", type("integer")}},
        {}, "/v1/play",
        {"album_id", "track_ids", "artist", "query", "playlist_id", "smartlist", "mode", "shuffle", "start_track_id",
         "radio"}));
    t.push_back(queryRead("get_queue", "La cola de reproducción de Quavel desde la pista actual en adelante.",
                          Json{{"limit", type("integer")}}, {}, "/v1/queue", {{"limit", "limit"}}));
    t.push_back(plainRead(
        "library_stats",
        "Resumen de la biblioteca: número de pistas, álbumes y artistas, horas, cuántas son alta resolución, DSD o "
        "con pérdida, favoritas, reparto por frecuencia de muestreo, carpetas y listas inteligentes disponibles.",
        "/v1/library"));
    t.push_back(plainRead(
        "list_outputs",
        "Salidas de audio disponibles en el ordenador (DAC USB, altavoces, auriculares, AirPlay…) y cuál usa Quavel, "
        "con el modo exclusivo y la frecuencia automática.",
        "/v1/outputs"));
    // The schema shows "output" alone, although the run function also accepts "device". None of
    // the three arguments is required, so exclusive mode can be switched without naming an output.
    t.push_back(outputChoice(
        "set_output",
        "Cambia la salida de audio de Quavel (output: nombre o uid de list_outputs, incluidos los aparatos de red "
        "«net:…» como altavoces UPnP/DLNA y Chromecast) y/o activa o desactiva el modo exclusivo (Hog) y la "
        "frecuencia automática.",
        Json{{"output", described("string", "Nombre o uid de la salida (ver list_outputs)")},
             {"exclusive", type("boolean")},
             {"auto_rate", type("boolean")}}));
    // Both arguments are optional and pick leaves out missing ones, so a bare call posts an empty
    // object. An explicit "favorite": false is kept and is therefore different from leaving it
    // out.
    t.push_back(bodyWrite("set_favorite",
                          "Marca o desmarca una pista como favorita (por defecto, la que está sonando). Sin "
                          "favorite, alterna.",
                          Json{{"track_id", type("integer")}, {"favorite", type("boolean")}}, {}, "/v1/favorite",
                          {"track_id", "favorite"}));
    t.push_back(plainRead("list_playlists",
                          "Lista las listas de reproducción de Quavel (hechas a mano o importadas): playlist_id, "
                          "nombre, número de pistas y duración. Para ponerlas usa play_music con playlist_id.",
                          "/v1/playlists"));
    // Only the playlist is required, since the tracks can come from track_ids or album_id.
    // "create" is forwarded just when given, so its default is not set here.
    t.push_back(bodyWrite(
        "add_to_playlist",
        "Añade pistas (track_ids) o un álbum entero (album_id) al final de una lista de reproducción, indicada por "
        "playlist_id o por su nombre. Si no existe una lista con ese nombre, la crea (salvo create=false).",
        Json{{"playlist_id", described("string", "Id o nombre de la lista")},
             {"track_ids", integerArray()},
             {"album_id", type("string")},
             {"create", type("boolean")}},
        {"playlist_id"}, "/v1/playlist/add", {"playlist_id", "track_ids", "album_id", "create"}));
    return t;
}

}  // namespace

// Builds the entry that tools/list returns for this tool; run is not part of it.
Json Tool::json() const {
    Json schema{{"type", "object"}, {"properties", properties}};
    // The member is omitted when nothing is required, because older JSON Schema drafts do not
    // allow an empty "required" array.
    if (!required.empty()) schema["required"] = required;
    return Json{{"name", name},
                {"description", description},
                {"inputSchema", std::move(schema)},
                {"annotations", Json{{"readOnlyHint", readOnly}, {"openWorldHint", false}}}};
}

// The list is built once and returned by reference, so callers share one copy. makeTools calls
// this while the tool table is being built, which works because the list is initialised on first
// use and not in the order of globals.
const std::vector<std::string>& smartlists() {
    static const std::vector<std::string> names{"favorites", "played",    "mostPlayed", "eighties", "hiRes",
                                                "dsd",       "cdQuality", "lossy",      "recent",   "noReplayGain"};
    return names;
}

// The table is const after it is built, so its elements do not move; toolByName depends on this,
// as it keeps pointers to them.
const std::vector<Tool>& tools() {
    static const std::vector<Tool> table = makeTools();
    return table;
}

// Returns nullptr for an unknown name, which the server answers with an Invalid params error. The
// returned pointer stays valid until the process ends and must not be deleted.
const Tool* toolByName(const std::string& name) {
    static const std::unordered_map<std::string, const Tool*> index = [] {
        std::unordered_map<std::string, const Tool*> map;
        // emplace does not replace an existing key, so a false second value means a repeated name.
        // The exception comes on the first lookup, not when the table is built, and as the index
        // is then still uninitialised, the next lookup tries again.
        for (const Tool& t : tools())
            if (!map.emplace(t.name, &t).second) throw std::logic_error("two tools named " + t.name);
        return map;
    }();
    const auto it = index.find(name);
    return it == index.end() ? nullptr : it->second;
}

// Copies the named arguments with their JSON types intact. Missing and null ones are left out, but
// false, 0 and empty strings are kept: with the names "on" and "mode", {"on": false, "mode": null,
// "x": 1} gives {"on": false}. The result is an object even when arguments is not one, so the body
// is always {} at least.
Json pick(const Json& arguments, const std::vector<std::string>& names) {
    Json out = Json::object();
    if (!arguments.is_object()) return out;
    for (const auto& name : names)
        if (const auto it = arguments.find(name); it != arguments.end() && !it->is_null()) out[name] = *it;
    return out;
}

// Gives an argument as text, or nullopt when there is nothing to send. Null, arrays and objects
// count as nothing to send.
std::optional<std::string> queryText(const Json& arguments, const std::string& name) {
    if (!arguments.is_object()) return std::nullopt;
    const auto it = arguments.find(name);
    if (it == arguments.end()) return std::nullopt;
    if (it->is_string()) {
        const auto& text = it->get_ref<const std::string&>();
        // An empty string is treated like a missing argument, so no parameter with an empty value
        // is sent.
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    // This check keeps numberText to booleans and numbers; its last branch reads a double, which
    // would throw for other JSON types.
    if (it->is_number() || it->is_boolean()) return numberText(*it);
    return std::nullopt;
}

// Parameters come out in the order of pairs, not in the order the client wrote its arguments, and
// those without text are skipped.
Query query(const Json& arguments, const Pairs& pairs) {
    Query out;
    for (const auto& [argument, name] : pairs)
        if (auto text = queryText(arguments, argument)) out.emplace_back(name, std::move(*text));
    return out;
}

}  // namespace quavel::mcp
