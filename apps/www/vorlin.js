// The pages' own scripts: the calendar pop-up of date fields.

// Opens the calendar for the field with that id; the day chosen there is
// written back into the field.
function openCalendar(id) {
  var field = document.getElementById(id);
  window.open('Cal?CalElementID=' + encodeURIComponent(id) + '&CalDate=' + encodeURIComponent(field.value),
              'calendar', 'width=320,height=300');
  return false;
}

// Every input of class "date" (the date filters) gets a calendar button;
// the calendar finds a field by its id, so a field without one is given its
// name as id.
document.addEventListener('DOMContentLoaded', function () {
  var fields = document.querySelectorAll('input.date');
  for (var i = 0; i < fields.length; i++) {
    var field = fields[i];
    if (!field.id) field.id = field.name;
    var button = document.createElement('button');
    button.type = 'button';
    button.className = 'calendar';
    button.title = 'Kalendář';
    button.textContent = '\u{1F4C5}';
    button.addEventListener('click', openCalendar.bind(null, field.id));
    field.insertAdjacentElement('afterend', button);
  }
});
