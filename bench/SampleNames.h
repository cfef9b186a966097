#pragma once

#include <QStringList>

// Spanish task, client and list names for generated data, shared by the store benchmarks and the desktop
// harness's profile so both measure the same kind of text (accents, long names).
namespace tavril::samples {

inline const QStringList verbs{"Revisar",    "Preparar", "Maquetar",   "Corregir", "Diseñar",    "Redactar",
                               "Actualizar", "Migrar",   "Documentar", "Probar",   "Configurar", "Optimizar"};
inline const QStringList objects{"la página de inicio",          "el presupuesto del segundo trimestre",
                                 "los textos de la campaña",     "el formulario de contacto",
                                 "la factura de marzo",          "el informe de accesibilidad",
                                 "la base de datos de clientes", "el boletín semanal",
                                 "las fichas de producto",       "la integración con el TPV",
                                 "el plan de lanzamiento",       "la reunión con García y Muñoz"};
inline const QStringList clients{"Ferretería Hermanos Núñez", "Clínica Dental Sonrisas",
                                 "Estudio Álvarez",           "Panadería La Espiga",
                                 "Cooperativa Olivarera",     "Ayuntamiento de Villanueva"};
inline const QStringList lists{"Web corporativa", "Mantenimiento", "Campaña de verano", "Facturación",
                               "Soporte"};
inline const QStringList statuses{"pendiente", "en curso", "en revisión", "bloqueada"};

} // namespace tavril::samples
