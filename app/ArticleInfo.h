#pragma once
// The article information of the tree lists: an article key that a list item refers to is shown
// by its display number when the program's article file knows the article.

#include <QString>
#include <optional>

// The display number of the article with that key in the program's article file; none without
// the file or when it has no such article.
std::optional<QString> ArticleDisplayNumber(const QString& key);

// Makes the tree lists find articles in the program's article file; the removal leaves them
// without.
void InstallTreeListArticleFinder();
void RemoveTreeListArticleFinder();
