/*
 * Turns a fresh sum into pictures by switching existing objects on and off. OnStart blanks the
 * groups; each ShowCount call draws one picture and one sum, hides all the images and then shows
 * as many as the sum asks for. The sum stays in AnswerGenerator's static fields, where
 * GamePrototypeManager reads the expected answer afterwards.
 */
#include "arithmetic/count_generator.h"

#include "arithmetic/answer_generator.h"
#include "platform/object.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/widgets/image.h"
#include "platform/widgets/text.h"

namespace {
void Show(platform::Object* object, bool shown) {
    if (object)
        object->SetActive(shown);
}

// Shows the first `count` images, skipping null entries. The list's size also ends the loop, so a
// count of 9 with 8 images shows 8 instead of reading past the end.
void ShowFirst(const std::vector<platform::widgets::Image*>& images, int count) {
    for (int i = 0; i < count && i < static_cast<int>(images.size()); ++i)
        if (images[i])
            images[i]->object().SetActive(true);
}
}  // namespace

void CountGenerator::OnCreate() {
    instance = this;
}

void CountGenerator::OnDestroy() {
    // Another generator may have taken `instance` since; its pointer must survive this one's end.
    if (instance == this)
        instance = nullptr;
}

void CountGenerator::OnStart() {
    Show(container, false);
    Show(countParent, false);
    Show(countAddParent, false);
    HideAll();
}

void CountGenerator::HideAll() {
    for (const auto* list : {&counts, &countAdds_x, &countAdds_y})
        for (auto* image : *list)
            if (image)
                image->object().SetActive(false);
}

void CountGenerator::ShowCount(CountType type) {
    Show(container, true);
    countType = type;
    if (!pictures.empty()) {
        const std::string& picture =
            pictures[platform::Random::Shared().Range(0, static_cast<int>(pictures.size()))];
        for (const auto* list : {&counts, &countAdds_x, &countAdds_y})
            for (auto* image : *list)
                if (image)
                    image->SetPicture(picture);
    }
    // Has to come before ShowFirst, which reads the new sum: with x 3 and y 4, counting shows 7
    // images and adding shows 3 and 4.
    AnswerGenerator::GenerateAnswer();
    // ShowFirst only switches images on, so without this a 4 that follows a 7 would still show 7
    // images.
    HideAll();
    if (type == CountType::COUNT) {
        if (headingText)
            headingText->SetText("Count");
        ShowFirst(counts, AnswerGenerator::answer);
        Show(countParent, true);
        Show(countAddParent, false);
    } else {
        if (headingText)
            headingText->SetText("Add");
        Show(countAddParent, true);
        Show(countParent, false);
        ShowFirst(countAdds_x, AnswerGenerator::x);
        ShowFirst(countAdds_y, AnswerGenerator::y);
    }
}

void CountGenerator::Register(platform::ComponentRegistry& registry) {
    registry.Register<CountGenerator>("CountGenerator")
        .Field("container", &CountGenerator::container)
        .Field("countParent", &CountGenerator::countParent)
        .Field("countAddParent", &CountGenerator::countAddParent)
        .Field("pictures", &CountGenerator::pictures)
        .Field("counts", &CountGenerator::counts)
        .Field("countAdds_x", &CountGenerator::countAdds_x)
        .Field("countAdds_y", &CountGenerator::countAdds_y)
        .Field("headingText", &CountGenerator::headingText);
}
