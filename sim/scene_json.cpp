/*
 * Turns a JSON description into a TableScene, and a scene's ground truth back into JSON.
 * SceneFromJson walks the description section by section, and one Reader does the type checks and
 * keeps the error text. Its read methods return false on a problem, so the calls are chained with
 * || and the first failure leaves through one lambda that wraps the stored message. Values are
 * written straight into a scene that starts with its defaults, and a failed read drops that scene
 * as a whole. TruthToJson works without the Reader and shares only the kind names.
 */
#include "sim/scene_json.h"

#include <map>
#include <set>

namespace sim {

namespace {

using nlohmann::json;

// Reads one described record; the first problem is kept and ends the reading.
class Reader {
  public:
    explicit Reader(const PictureLoader& loadPicture) : m_loadPicture(loadPicture) {}

    // Returns false so that a failing check can report and leave in one statement. A second call
    // leaves the earlier message in place.
    bool Fail(const std::string& what) {
        if (m_error.empty())
            m_error = what;
        return false;
    }
    const std::string& error() const { return m_error; }

    // Call this first on each record: it proves the value is an object, which the key lookups in
    // the other methods rely on. It also turns a misspelt key into an error, where the readers
    // below would take it for an absent one.
    bool Keys(const json& value, const std::string& where, const std::set<std::string>& known) {
        if (!value.is_object())
            return Fail(where + " must be an object");
        for (auto& [key, unused] : value.items()) {
            if (!known.count(key))
                return Fail("unknown key '" + key + "' in " + where);
        }
        return true;
    }
    // An absent key counts as success and leaves `out` untouched, which is how a default survives.
    // Whole numbers pass too, so 6 and 6.0 read alike.
    bool Number(const json& value, const std::string& key, float& out) {
        if (!value.contains(key))
            return true;
        if (!value[key].is_number())
            return Fail("'" + key + "' must be a number");
        out = value[key].get<float>();
        return true;
    }
    // The test looks at how the number is stored, not at its value: 7 passes, while 7.0 is held as
    // a floating-point number and is refused.
    bool Integer(const json& value, const std::string& key, int& out) {
        if (!value.contains(key))
            return true;
        if (!value[key].is_number_integer())
            return Fail("'" + key + "' must be a whole number");
        out = value[key].get<int>();
        return true;
    }
    bool Flag(const json& value, const std::string& key, bool& out) {
        if (!value.contains(key))
            return true;
        if (!value[key].is_boolean())
            return Fail("'" + key + "' must be true or false");
        out = value[key].get<bool>();
        return true;
    }
    // A null is not a string and fails here, unlike in Picture, where null means no picture.
    bool Text(const json& value, const std::string& key, std::string& out) {
        if (!value.contains(key))
            return true;
        if (!value[key].is_string())
            return Fail("'" + key + "' must be a string");
        out = value[key].get<std::string>();
        return true;
    }
    // Takes the list itself, not the record that holds it, so it can also read the unnamed inner
    // lists of an outline or of slots. `key` serves the message only. On success `out` holds
    // exactly `count` numbers, so callers index it without a further check.
    bool Numbers(const json& value, const std::string& key, std::size_t count, std::vector<float>& out) {
        out.clear();
        if (!value.is_array() || value.size() != count) {
            return Fail("'" + key + "' must be a list of " + std::to_string(count) + " numbers");
        }
        for (const json& item : value) {
            if (!item.is_number())
                return Fail("'" + key + "' must be a list of " + std::to_string(count) + " numbers");
            out.push_back(item.get<float>());
        }
        return true;
    }
    bool Point(const json& value, const std::string& key, cv::Point2f& out) {
        if (!value.contains(key))
            return true;
        std::vector<float> numbers;
        if (!Numbers(value[key], key, 2, numbers))
            return false;
        out = {numbers[0], numbers[1]};
        return true;
    }
    bool Size(const json& value, const std::string& key, cv::Size2f& out) {
        // Starts from the current size, so that when the key is absent Point leaves these numbers
        // alone and the same size is written back.
        cv::Point2f point(out.width, out.height);
        if (!Point(value, key, point))
            return false;
        out = {point.x, point.y};
        return true;
    }
    bool Colour(const json& value, const std::string& key, cv::Scalar& out) {
        if (!value.contains(key))
            return true;
        std::vector<float> numbers;
        if (!Numbers(value[key], key, 3, numbers))
            return false;
        // The numbers go into the first three channels in the order given; the fourth stays 0.
        out = cv::Scalar(numbers[0], numbers[1], numbers[2]);
        return true;
    }
    bool Picture(const json& value, const std::string& key, cv::Mat& out) {
        if (!value.contains(key) || value[key].is_null())
            return true;
        if (!value[key].is_string())
            return Fail("'" + key + "' must be a picture path");
        const std::string path = value[key].get<std::string>();
        // An empty loader would throw when called, so it is replaced by an empty matrix, which
        // then fails below like a picture that cannot be read.
        out = m_loadPicture ? m_loadPicture(path) : cv::Mat();
        if (out.empty())
            return Fail("picture '" + path + "' cannot be read");
        return true;
    }

    // Fills one piece in an order that matters: the kind first because a default depends on it,
    // then the plain fields because the named shape is built from some of them, then the outline,
    // which may replace the shape's. On false the piece may be half filled, and the caller drops
    // it.
    bool ReadPiece(const json& value, Piece& piece) {
        if (!Keys(value, "a piece",
                  {"kind", "value", "label", "centre", "rotation", "size", "picture", "shape", "shapeSize",
                   "outline", "colour", "radius", "thickness", "slots"})) {
            return false;
        }
        // A new kind has to be added here, in the message below and in PieceKindName, which writes
        // the same words into the truth.
        static const std::map<std::string, PieceKind> kinds{{"tile", PieceKind::Tile},
                                                            {"shape", PieceKind::Shape},
                                                            {"page", PieceKind::Page},
                                                            {"button", PieceKind::Button},
                                                            {"marker", PieceKind::Marker}};
        std::string kind = "tile";
        if (!Text(value, "kind", kind))
            return false;
        if (!kinds.count(kind))
            return Fail("piece kind '" + kind + "' is not tile, shape, page, button or marker");
        piece.kind = kinds.at(kind);
        // Set before the thickness is read, so that a thickness in the description still wins over
        // this default for shapes.
        if (piece.kind == PieceKind::Shape)
            piece.thickness = 2.0f;
        // Centre, rotation and colour have to be read here, ahead of the shape block, which passes
        // them to MakeShapePiece.
        if (!Integer(value, "value", piece.value) || !Text(value, "label", piece.label) ||
            !Point(value, "centre", piece.centre) || !Number(value, "rotation", piece.rotation) ||
            !Size(value, "size", piece.size) || !Picture(value, "picture", piece.picture) ||
            !Colour(value, "colour", piece.colour) || !Number(value, "radius", piece.radius) ||
            !Number(value, "thickness", piece.thickness)) {
            return false;
        }
        if (value.contains("shape")) {
            std::string name;
            if (!Text(value, "shape", name))
                return false;
            float size = 50.0f;
            if (!Number(value, "shapeSize", size))
                return false;
            bool known = false;
            // Finds the kind by comparing names, so ShapeKind must number its kinds from 0 to
            // kShapeKindCount - 1 without holes. The comparison is case-sensitive.
            for (int k = 0; k < kShapeKindCount; ++k) {
                if (ShapeKindName(static_cast<ShapeKind>(k)) != name)
                    continue;
                // A temporary piece: its outline is taken, and its value and label only where the
                // description gives none. The other fields stay as read above.
                const Piece made = MakeShapePiece(static_cast<ShapeKind>(k), size, piece.centre,
                                                  piece.rotation, piece.colour);
                piece.outline = made.outline;
                // Asks whether the key is there instead of comparing with a default, so an
                // explicit 0 is kept.
                if (!value.contains("value"))
                    piece.value = made.value;
                if (!value.contains("label"))
                    piece.label = made.label;
                known = true;
            }
            if (!known)
                return Fail("shape '" + name + "' is not one of the thirteen shapes");
        }
        // Read after the shape, so with both keys present the listed points replace the shape's
        // outline, while the value and label taken from the shape stay.
        if (value.contains("outline")) {
            if (!value["outline"].is_array())
                return Fail("'outline' must be a list of points");
            piece.outline.clear();
            for (const json& point : value["outline"]) {
                std::vector<float> numbers;
                if (!Numbers(point, "outline", 2, numbers))
                    return false;
                piece.outline.emplace_back(numbers[0], numbers[1]);
            }
        }
        if (value.contains("slots")) {
            if (!value["slots"].is_array())
                return Fail("'slots' must be a list of [x, y, width, height]");
            for (const json& slot : value["slots"]) {
                std::vector<float> numbers;
                if (!Numbers(slot, "slots", 4, numbers))
                    return false;
                piece.slots.emplace_back(numbers[0], numbers[1], numbers[2], numbers[3]);
            }
        }
        return true;
    }

  private:
    // A reference, not a copy: the loader must outlive the Reader. It does here, as the only
    // Reader is a local of SceneFromJson, which receives the loader as a parameter.
    const PictureLoader& m_loadPicture;
    std::string m_error;
};

// Gives [x, y], the same form that Reader::Point accepts.
json PointJson(cv::Point2f point) {
    return json::array({point.x, point.y});
}

}  // namespace

std::string PieceKindName(PieceKind kind) {
    switch (kind) {
        case PieceKind::Tile:
            return "tile";
        case PieceKind::Shape:
            return "shape";
        case PieceKind::Page:
            return "page";
        case PieceKind::Button:
            return "button";
        case PieceKind::Marker:
            return "marker";
    }
    // Reached only by a value outside the enumeration, since each listed case returns.
    return "";
}

platform::StatusOr<TableScene> SceneFromJson(const json& description, const PictureLoader& loadPicture) {
    Reader reader(loadPicture);
    TableScene scene;
    // Captures the reader by reference, so the message is the one stored at the time of the
    // failure, not at this line.
    auto failed = [&reader] { return platform::Status::Error("scene description: " + reader.error()); };
    if (!reader.Keys(description, "the scene",
                     {"surface", "tableColour", "tableSeed", "showBoard", "seed", "board", "pieces", "camera",
                      "lighting", "degradations"})) {
        return failed();
    }
    // Without the key this word is looked up like a given one, so the surface is set to Plain in
    // any case.
    std::string surface = "plain";
    if (!reader.Text(description, "surface", surface))
        return failed();
    static const std::map<std::string, TableSurface> surfaces{
        {"plain", TableSurface::Plain}, {"wood", TableSurface::Wood}, {"cloth", TableSurface::Cloth}};
    if (!surfaces.count(surface)) {
        reader.Fail("surface '" + surface + "' is not plain, wood or cloth");
        return failed();
    }
    scene.surface = surfaces.at(surface);
    if (!reader.Colour(description, "tableColour", scene.tableColour) ||
        !reader.Flag(description, "showBoard", scene.showBoard)) {
        return failed();
    }
    for (const char* key : {"tableSeed", "seed"}) {
        if (!description.contains(key))
            continue;
        // The parser stores 7 as unsigned, -1 as signed and 7.5 as floating point, so this one
        // test refuses the last two. The seeds are read here because Integer would narrow them to
        // int.
        if (!description[key].is_number_unsigned()) {
            reader.Fail(std::string("'") + key + "' must be a whole number of 0 or more");
            return failed();
        }
        (std::string(key) == "seed" ? scene.seed : scene.tableSeed) = description[key].get<std::uint64_t>();
    }
    if (description.contains("board")) {
        const json& board = description["board"];
        // Keys must stay first in the chain: || stops at the first failure, so a board that is not
        // an object never reaches the lookups after it.
        if (!reader.Keys(
                board, "the board",
                {"size", "paperColour", "outlineColour", "outlineWidth", "outlineInset", "picture"}) ||
            !reader.Size(board, "size", scene.board.size) ||
            !reader.Colour(board, "paperColour", scene.board.paperColour) ||
            !reader.Colour(board, "outlineColour", scene.board.outlineColour) ||
            !reader.Number(board, "outlineWidth", scene.board.outlineWidth) ||
            !reader.Number(board, "outlineInset", scene.board.outlineInset) ||
            !reader.Picture(board, "picture", scene.board.picture)) {
            return failed();
        }
    }
    if (description.contains("pieces")) {
        if (!description["pieces"].is_array()) {
            reader.Fail("'pieces' must be a list");
            return failed();
        }
        for (const json& value : description["pieces"]) {
            // A fresh piece for each entry, so nothing carries over from the one before. The
            // list's order becomes the order in scene.pieces, where later pieces lie higher in the
            // pile.
            Piece piece;
            if (!reader.ReadPiece(value, piece))
                return failed();
            scene.pieces.push_back(std::move(piece));
        }
    }
    if (description.contains("camera")) {
        const json& camera = description["camera"];
        // Size works on floats, so the whole-number frame size goes through this copy. It starts
        // from the default, which comes back unchanged when the key is absent.
        cv::Size2f imageSize(static_cast<float>(scene.camera.imageSize.width),
                             static_cast<float>(scene.camera.imageSize.height));
        if (!reader.Keys(camera, "the camera",
                         {"distance", "tilt", "rotation", "aim", "fieldOfView", "imageSize"}) ||
            !reader.Number(camera, "distance", scene.camera.distance) ||
            !reader.Number(camera, "tilt", scene.camera.tilt) ||
            !reader.Number(camera, "rotation", scene.camera.rotation) ||
            !reader.Point(camera, "aim", scene.camera.aim) ||
            !reader.Number(camera, "fieldOfView", scene.camera.fieldOfView) ||
            !reader.Size(camera, "imageSize", imageSize)) {
            return failed();
        }
        // The casts cut off fractions: 640.9 becomes 640.
        scene.camera.imageSize =
            cv::Size(static_cast<int>(imageSize.width), static_cast<int>(imageSize.height));
    }
    if (description.contains("lighting")) {
        const json& light = description["lighting"];
        if (!reader.Keys(light, "the lighting",
                         {"brightness", "gradient", "gradientAngle", "vignette", "shadowStrength",
                          "shadowSoftness", "shadowDirection"}) ||
            !reader.Number(light, "brightness", scene.lighting.brightness) ||
            !reader.Number(light, "gradient", scene.lighting.gradient) ||
            !reader.Number(light, "gradientAngle", scene.lighting.gradientAngle) ||
            !reader.Number(light, "vignette", scene.lighting.vignette) ||
            !reader.Number(light, "shadowStrength", scene.lighting.shadowStrength) ||
            !reader.Number(light, "shadowSoftness", scene.lighting.shadowSoftness) ||
            !reader.Point(light, "shadowDirection", scene.lighting.shadowDirection)) {
            return failed();
        }
    }
    if (description.contains("degradations")) {
        const json& d = description["degradations"];
        if (!reader.Keys(d, "the degradations",
                         {"defocus", "motionBlur", "motionAngle", "noise", "jpegQuality"}) ||
            !reader.Number(d, "defocus", scene.degradations.defocus) ||
            !reader.Number(d, "motionBlur", scene.degradations.motionBlur) ||
            !reader.Number(d, "motionAngle", scene.degradations.motionAngle) ||
            !reader.Number(d, "noise", scene.degradations.noise) ||
            !reader.Integer(d, "jpegQuality", scene.degradations.jpegQuality)) {
            return failed();
        }
    }
    return scene;
}

json TruthToJson(const GroundTruth& truth) {
    // Made an array explicitly because a default json is null; with no corners the output is then
    // [] and not null. The lists below follow the same rule.
    json board = json::array();
    for (const cv::Point2f& corner : truth.boardCorners) board.push_back(PointJson(corner));
    json pieces = json::array();
    for (const PieceTruth& piece : truth.pieces) {
        json corners = json::array();
        for (const cv::Point2f& corner : piece.corners) corners.push_back(PointJson(corner));
        json record = {{"index", piece.index},  {"kind", PieceKindName(piece.kind)}, {"value", piece.value},
                       {"label", piece.label},  {"centre", PointJson(piece.centre)}, {"corners", corners},
                       {"inView", piece.inView}};
        // The radius is written for buttons only and the covered fields for pages only, so whoever
        // reads the output should look at the kind before asking for them.
        if (piece.kind == PieceKind::Button)
            record["radius"] = piece.radius;
        if (piece.kind == PieceKind::Page) {
            record["coveredSlots"] = piece.coveredSlots;
            record["coveredPicture"] = piece.coveredPicture;
        }
        pieces.push_back(std::move(record));
    }
    return {{"boardCorners", board}, {"boardInView", truth.boardInView}, {"pieces", pieces}};
}

}  // namespace sim
