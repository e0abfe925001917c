#pragma once

#include "tools/content_model.h"

#include <map>
#include <set>
#include <string>
#include <utility>

namespace tools {

// The tables of books.json and prompts.json that the book plan reads beside the content model,
// each checked as it is read (a bad row fails naming its file, row and field).

// The question texts of each kind of page.
struct PromptTexts {
    std::map<std::string, std::pair<std::string, std::string>> byKind;  // kind -> (text, spoken)
};
PromptTexts LoadPromptTexts(const ContentModel& model);

// Glyph pairs of a square set that the square comparison tells apart too narrowly for them to be
// printed on one page (books.json, "lookAlike"): the recognizer compares a page's squares only
// with that page's own pictures, so keeping such pairs on different pages removes the confusion.
// Both orders of each pair, by set.
using LookAlikes = std::map<std::string, std::set<std::pair<std::string, std::string>>>;
LookAlikes LoadLookAlikes(const ContentModel& model);

// Icon pairs that the page check finds too alike for them to be printed on one page
// (books.json, "pictureLookAlike"): a covered picture would still be found where the other is.
std::set<std::pair<std::string, std::string>> LoadPictureLookAlikes(const ContentModel& model);

// Pictures that picture pages never print (books.json, "notOnPicturePages"): pale pictures that
// bright light washes out of the straightened page, so that a visible one is no longer found. They
// still serve the letter and number pages.
std::set<std::string> LoadNotOnPicturePages(const ContentModel& model);

// The page kinds whose squares each book prints reversed (books.json, "reversedSquares": a book
// and the letters of its kinds, N numbers, A capitals, S small letters): a square printed reversed
// binarises the other way round from a plain one, so it matches no template of a page printed the
// other way whatever its glyph. Each book prints a kind the other way round from the next book
// that has pages of that kind (the content build checks it), so that the books nearest to each
// other differ.
std::map<std::string, std::set<char>> LoadReversedKinds(const ContentModel& model);

}  // namespace tools
