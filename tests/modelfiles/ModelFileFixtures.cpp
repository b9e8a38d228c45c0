/*
 * Registers the published fields of the test settings and item, with defaults equal to their field
 * initializers, gives the model its single item list, and adds items that already carry fresh
 * identities.
 */
#include "tests/modelfiles/ModelFileFixtures.h"

#include <memory>

namespace vorlin {

VORLIN_PUBLISH(TMfSettings, T_V_DataElement, Published<&TMfSettings::FConnection>("Connection"),
               Published<&TMfSettings::FTimeout>("Timeout").Default(30))
VORLIN_PUBLISH(TMfItem, T_V_DataElement, Published<&TMfItem::FCaption>("Caption"),
               Published<&TMfItem::FOrder>("Order").Default(0))
VORLIN_PUBLISH(TMfModel, T_V_Model)

TMfModel::TMfModel() : T_V_Model({&T_V_ListClassOf<TMfItemsList>}) {}

TMfItem& AddItem(TMfModel& model, const std::string& caption, int order) {
  auto item = std::make_unique<TMfItem>();
  item->FCaption = caption;
  item->FOrder = order;
  // The identity is made before the item enters the list.
  item->CreateInstanceID(true);
  return static_cast<TMfItem&>(model.Items().Add(std::move(item)));
}

}  // namespace vorlin
