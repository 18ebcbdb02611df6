// The release notes built into the program, so the news pages have content
// from the first frame on and also when no manifest can be read. A verified
// manifest's non-empty lists take their place for the rest of the run.
#include <string_view>

#include "patchlib/release_notes.h"

namespace tl {
namespace {

// Newest first, two-space indentation.
constexpr std::string_view kChangelog = R"json([
  {
    "version": "1.0.17",
    "date": "9 dez 2026",
    "tag": "NOVO",
    "title": "Suporte ao jogo 11.02.96325",
    "intro": "O launcher 1.0.17 reconhece o Brawlhalla 11.02.96325 e acompanha a engine 1.1.43 e o servidor atualizados para o jogo novo.",
    "sections": [
      {
        "title": "Launcher",
        "icon": "launcher",
        "items": [
          "O arquivo do jogo **11.02.96325** da Steam e do Ubisoft Connect entra na lista de originais conhecidos.",
          "A página Jogar mostra a build detectada logo abaixo do botão **JOGAR**, junto com a loja de onde o jogo foi aberto.",
          "Os pacotes de patch da versão anterior continuam guardados e só saem quando o manifesto deixa de listá-los."
        ]
      },
      {
        "title": "Engine",
        "icon": "engine",
        "items": [
          "Engine **1.1.43**, preparada para a build nova do jogo.",
          "Os mapas novos da temporada abrem sem travar na primeira carga, inclusive os dois mapas que chegaram com a build 11.02.96325.",
          "> A primeira carga de cada mapa ainda monta o cache de sombras; as seguintes são imediatas."
        ]
      },
      {
        "title": "Servidor",
        "icon": "server",
        "items": [
          "O servidor foi atualizado para o protocolo da 11.02.96325; quem ainda estiver na build antiga recebe o aviso de atualizar, com uma mensagem que explica bem como atualizar."
        ]
      },
      {
        "title": "Patches",
        "icon": "",
        "items": [
          "Pacote novo com as variantes de sempre para a build 11.02.96325, assinado como todos os outros, e os pacotes das builds anteriores continuam na pasta."
        ]
      },
      {
        "title": "Preparador da engine",
        "icon": "engine",
        "items": [
          "O preparador baixa só as partes que mudaram, então a atualização da engine leva poucos minutos, e quem ainda não tinha a engine pronta recebe a versão nova inteira de uma vez, conferida pelo hash."
        ]
      },
      {
        "title": "Relatórios",
        "items": [
          "O relatório de problema passa a incluir a build do jogo e a versão da engine, o que ajuda a separar problemas do jogo dos problemas da engine.",
          "Nenhum relatório sai sem você ver o que vai ser enviado: o formulário mostra o texto completo, o trecho do log e a build antes de pedir a sua confirmação."
        ]
      },
      {
        "title": "Atualização",
        "icon": "refresh",
        "items": [
          "O launcher se atualiza sozinho a partir desta versão mesmo quando a pasta de dados está em outro disco, e o arquivo antigo do launcher é apagado na abertura seguinte, depois que a versão nova já abriu."
        ]
      }
    ]
  },
  {
    "version": "1.0.16",
    "date": "7 dez 2026",
    "tag": "NOVO",
    "title": "Clipes mais leves",
    "intro": "Os clipes gravados pela engine ocupam menos espaço e saem mais rápido, e a página de clipes ficou mais fácil de usar. A engine também ficou mais leve durante a gravação, sem quedas de quadros perceptíveis. A página de clipes ganhou a duração e o tamanho de cada gravação, e o som do jogo e o do microfone passam a ficar separados no arquivo, o que facilita editar depois. A gravação continua opcional e só acontece quando você aperta o atalho.",
    "sections": [
      {
        "title": "Clipes",
        "note": "em teste",
        "icon": "star",
        "items": [
          "A gravação usa H.264 com taxa variável: um clipe de 30 s cai de uns 60 MB para uns 18 MB, sem perder nitidez nas partes com muito movimento.",
          "O som do jogo e o do microfone ficam em faixas separadas no arquivo, para você ajustar o volume de cada um depois.",
          "A lista de clipes mostra a duração e o tamanho de cada um, com a data e a hora de cada gravação ao lado do nome.",
          "> Clique com o botão direito para abrir a pasta do clipe no Explorer.",
          "Os clipes ficam na pasta `clips` dentro da pasta de dados, com o nome da data e da hora em que foram gravados, e podem ser copiados para qualquer lugar.",
          "A gravação dos últimos 30 segundos fica sempre pronta em segundo plano e só vira arquivo quando você aperta o atalho de gravar.",
          "Os clipes gravados antes desta versão continuam na lista, com a duração calculada na primeira vez que a página abre e guardada para as próximas."
        ]
      },
      {
        "title": "Engine",
        "icon": "engine",
        "items": [
          "Engine **1.1.42**: a captura de tela para o clipe não derruba mais os quadros por segundo, mesmo com a gravação dos últimos 30 segundos sempre ligada.",
          "O atalho de gravar clipe pode ser trocado nas opções da engine a qualquer momento, sem reiniciar o jogo.",
          "O codec H.264 é carregado só na hora de gravar; sem ele instalado, a engine avisa uma vez e continua rodando sem clipes."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "O launcher não fica mais preso em Preparando quando a pasta de clipes foi apagada: a pasta é criada de novo na hora de gravar.",
          "A janela de confirmação de apagar clipe não aparece atrás da janela principal, e a pergunta mostra o nome do clipe que vai ser apagado.",
          "Um clipe gravado com o jogo em segundo plano não sai mais com a imagem congelada no último quadro, o que acontecia ao trocar de janela com alt-tab no meio da gravação."
        ]
      }
    ]
  },
  {
    "version": "1.0.15",
    "date": "6 dez 2026",
    "tag": "NOVO",
    "title": "Cores da comunidade",
    "intro": "As cores e as skins feitas pela comunidade chegam ao launcher, com a assinatura do índice conferida antes de qualquer download. Tudo o que é baixado da comunidade é conferido antes de chegar à pasta do jogo. A página nova da comunidade mostra as paletas mais baixadas, com prévia em cada lenda, e o índice de skins só é usado quando a assinatura dele confere. As paletas mudam só o que você vê no seu jogo.",
    "sections": [
      {
        "title": "Comunidade",
        "icon": "gem",
        "items": [
          "Página nova com as paletas de cores da comunidade, com prévia de cada lenda, e a prévia usa os retratos das lendas com as cores da paleta aplicadas, atualizada sempre que o launcher abre e guardada para quando não houver internet.",
          "O índice de skins vem assinado; um índice com assinatura errada é ignorado, e o launcher continua mostrando as paletas que já tinha.",
          "Cada paleta baixada é conferida pelo hash antes de ir para a pasta do jogo, e uma paleta que não confere é apagada na hora.",
          "> As paletas ficam em `palettes` dentro da pasta de dados e podem ser apagadas a qualquer hora.",
          "As paletas mais baixadas da semana aparecem primeiro, e dá para filtrar a lista por lenda ou pelo nome de quem fez a paleta.",
          "Aplicar uma paleta não troca nada no servidor: ela só muda o que aparece no seu jogo, e volta ao normal quando você tira."
        ]
      },
      {
        "title": "Launcher",
        "icon": "launcher",
        "items": [
          "A cor do launcher pode ser escolhida nas opções, e a escolha fica salva, e a cor escolhida vale também para a tela de abertura.",
          "Os retratos das lendas aparecem em cinza enquanto a paleta ainda está baixando, e ganham as cores assim que o download termina.",
          "A página inicial lembra a última página aberta e volta para ela quando o launcher abre de novo, em vez de sempre começar em Jogar."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "A rolagem da página de notícias não pula mais para o topo ao trocar de aba entre as novidades e o que vem por aí.",
          "Textos longos nos botões de opções não saem mais para fora do cartão, inclusive com a escala de texto do Windows aumentada.",
          "O launcher não baixa mais a mesma paleta duas vezes quando o botão de aplicar recebe dois cliques seguidos, e a segunda tentativa é ignorada."
        ]
      }
    ]
  },
  {
    "version": "1.0.14",
    "date": "4 dez 2026",
    "tag": "NOVO",
    "title": "Efeitos de dash",
    "intro": "A engine ganhou efeitos de dash configuráveis, escolhidos numa página própria do launcher. Os efeitos são só visuais e não mudam nada na partida dos outros jogadores. Rastro, faíscas e poeira têm cada um a sua intensidade, com prévia animada na própria página, e o modo de desempenho desliga tudo de uma vez para quem prefere quadros por segundo a efeitos.",
    "sections": [
      {
        "title": "Efeitos",
        "icon": "star",
        "items": [
          "Página de efeitos de dash com rastro, faíscas e poeira, cada um com sua intensidade, e a intensidade vai de zero, que desliga o efeito, até o dobro do padrão.",
          "Os efeitos só aparecem na engine; o cliente original continua igual, nunca no cliente normal nem no modo oficial.",
          "A escolha é gravada no arquivo de efeitos que a engine lê ao abrir, junto com a intensidade de cada efeito.",
          "Cada efeito tem uma prévia animada na própria página, desenhada pelo launcher, para você ver como fica antes de abrir o jogo.",
          "Os efeitos escolhidos valem para todas as lendas; uma escolha por lenda fica para uma versão futura."
        ]
      },
      {
        "title": "Engine",
        "icon": "engine",
        "items": [
          "Engine **1.1.40**, com os efeitos de dash e um modo de desempenho que desliga todos eles.",
          "A engine lê o SWF de efeitos do próprio jogo, então os efeitos acompanham as skins, inclusive as skins que a comunidade faz.",
          "Com o modo de desempenho ligado, a engine também reduz as partículas dos mapas, o que ajuda bastante em notebooks mais fracos."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "O launcher não tenta mais iniciar a engine duas vezes quando o botão JOGAR recebe dois cliques rápidos.",
          "A página de efeitos não perde mais a escolha feita quando o launcher é atualizado no meio da sessão.",
          "Os controles deslizantes de intensidade respondem ao teclado como os outros controles das opções, e mostram o valor exato enquanto você arrasta."
        ]
      }
    ]
  },
  {
    "version": "1.0.13",
    "date": "3 dez 2026",
    "tag": "NOVO",
    "title": "DXVK por conta própria",
    "intro": "O launcher agora instala o DXVK que a engine usa, sem passo manual e sem mexer na pasta do jogo. Quando o PC não tem Vulkan, a engine usa o DirectX 11 sem pedir nada. O runtime do Visual C++ que a engine precisa também passa a ser conferido antes de cada abertura e instalado quando falta, com o seu consentimento, e as versões do DXVK ficam em pastas separadas.",
    "sections": [
      {
        "title": "Engine",
        "note": "só Windows",
        "icon": "engine",
        "items": [
          "O DXVK é baixado numa versão fixa, conferido pelo hash e instalado na pasta da engine, sem passar pela pasta do jogo nem pela pasta do sistema.",
          "Se a placa de vídeo não tiver Vulkan, a engine volta sozinha para o DirectX 11, e o motivo fica registrado no log do launcher.",
          "O runtime do Visual C++ é conferido antes de abrir a engine e instalado se estiver faltando, com o instalador oficial da Microsoft baixado e conferido pelo hash.",
          "> A instalação do runtime pede permissão de administrador uma única vez, e o launcher lembra que já instalou para não perguntar de novo.",
          "A pasta do DXVK fica separada por versão, então uma versão nova nunca sobrescreve a que está em uso por uma engine aberta.",
          "Quem já tinha um DXVK instalado à mão na pasta da engine pode apagá-lo: o launcher passa a usar a cópia dele, conferida pelo hash, e ignora a outra."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "A verificação do Vulkan não trava mais o launcher em máquinas com duas placas de vídeo, onde a engine escolhe a placa mais forte.",
          "Um download interrompido do DXVK é retomado do zero em vez de deixar um arquivo pela metade na pasta da engine.",
          "O aviso de falta do runtime do Visual C++ mostra o nome do arquivo que faltou, para facilitar quando a instalação falha."
        ]
      }
    ]
  },
  {
    "version": "1.0.12",
    "date": "1 dez 2026",
    "tag": "NOVO",
    "title": "Relatórios de problema",
    "intro": "Quando algo dá errado, o launcher oferece mandar um relatório com o que aconteceu, sempre com a sua confirmação. Nada é enviado sem você ver o conteúdo do relatório e confirmar o envio. O formulário junta o texto do erro, um trecho do log e a sua descrição, e só aparece para erros inesperados: o jogo já aberto ou a Steam fechada têm mensagens próprias que já dizem o que fazer.",
    "sections": [
      {
        "title": "Relatórios",
        "note": "com confirmação",
        "icon": "warning",
        "items": [
          "Formulário de relatório com o texto do erro, o trecho do log do launcher e uma descrição sua, que você pode revisar e apagar antes de enviar.",
          "Erros esperados, como o jogo já aberto ou a Steam fechada, não oferecem relatório: nesses casos a mensagem já diz o que fazer.",
          "O envio usa só HTTPS; sem HTTPS o relatório não sai e o launcher avisa com a mensagem do motivo.",
          "> Nenhum token de conta entra no log nem no relatório.",
          "Depois de enviado, o relatório ganha um código curto que você pode mandar no Discord para a gente achar o seu caso mais rápido."
        ]
      },
      {
        "title": "Launcher",
        "icon": "launcher",
        "items": [
          "O log do launcher guarda as últimas sessões e pode ser aberto pela página Sobre, e as sessões mais antigas são apagadas sozinhas.",
          "O arquivo de travamento `launcher-crash.txt` fica na pasta de dados quando o launcher fecha de repente.",
          "O log passa a marcar cada linha com a data e a hora, e as linhas da rede dizem quando o launcher trocou de HTTPS para HTTP."
        ]
      },
      {
        "title": "Servidor",
        "items": [
          "O servidor passa a guardar os relatórios recebidos por 30 dias e depois apaga tudo, inclusive o trecho do log.",
          "Relatórios repetidos do mesmo problema são juntados, então mandar de novo não ajuda nem atrapalha: o que ajuda é contar na descrição o que você estava fazendo quando o erro apareceu."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "O aviso de relatório não cobre mais o botão JOGAR nem a barra de progresso da abertura.",
          "Fechar o formulário com Esc não envia nada, e o texto digitado fica guardado até você fechar o launcher.",
          "O relatório enviado sem internet fica guardado e não é reenviado sozinho: você decide se manda de novo quando a conexão voltar."
        ]
      }
    ]
  },
  {
    "version": "1.0.10",
    "date": "29 nov 2026",
    "tag": "NOVO",
    "title": "Horas de jogo",
    "intro": "Uma página nova mostra quanto tempo você jogou por semana e por lenda, contado pelo próprio launcher. Os números ficam só no seu PC e podem ser zerados quando você quiser. O gráfico mostra as últimas semanas com a cor de cada lenda, e a engine e o cliente normal são contados separadamente, para você comparar quanto jogou em cada um.",
    "sections": [
      {
        "title": "Horas de jogo",
        "icon": "mark",
        "items": [
          "Gráfico das horas de jogo das últimas semanas, com o total do mês, separado por lenda e por cliente.",
          "As horas contam só o tempo com o jogo aberto, não o tempo no menu do launcher, e a partida em andamento só conta quando termina.",
          "Os dados ficam no seu PC e não são enviados para lugar nenhum, nem para o nosso servidor.",
          "> Dá para zerar a contagem nas opções, com uma pergunta de confirmação antes de apagar tudo.",
          "As horas de cada lenda usam a cor da lenda no gráfico, e passar o mouse sobre uma barra mostra as horas exatas daquele dia.",
          "A contagem da engine e a do cliente normal ficam separadas, para você comparar quanto jogou em cada uma.",
          "A semana começa na segunda-feira, e as semanas sem nenhuma partida aparecem vazias em vez de sumirem do gráfico."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "A contagem não dobra mais quando o jogo é aberto pela Steam e pelo launcher ao mesmo tempo, o que acontecia com quem abria o jogo pela biblioteca da Steam.",
          "A página de horas abre mesmo sem nenhuma partida registrada, mostrando um aviso de que ainda não há horas para contar.",
          "Partidas que passaram da meia-noite entram no dia em que começaram, e não aparecem mais partidas com duração negativa."
        ]
      }
    ]
  },
  {
    "version": "1.0.9",
    "date": "28 nov 2026",
    "tag": "NOVO",
    "title": "Janela do jogo",
    "intro": "Um cartão novo na página Jogar conserta a janela do jogo quando ela abre fora da tela ou no tamanho errado. As opções também ganharam escolhas novas para o que acontece ao abrir o jogo. O conserto mexe só nas preferências de janela do jogo, pede confirmação antes e funciona com o jogo fechado; ele também fica no menu de manutenção das opções.",
    "sections": [
      {
        "title": "Janela",
        "icon": "fix",
        "items": [
          "O cartão de conserto da janela aparece quando o jogo foi fechado fora da área visível, o que acontece às vezes depois de desligar um segundo monitor.",
          "O conserto só mexe nas preferências de janela do jogo e pede confirmação antes, mostrando o tamanho e a posição que vão ser gravados.",
          "> O jogo precisa estar fechado para o conserto funcionar.",
          "Também dá para pedir o conserto pelo menu de manutenção das opções, mesmo quando o cartão não aparece sozinho."
        ]
      },
      {
        "title": "Opções",
        "icon": "sliders",
        "items": [
          "Escolha do que o launcher faz ao abrir o jogo: continuar aberto, minimizar ou fechar, e cada escolha explica o que acontece com a janela do launcher, com a escolha guardada em `launcher.conf`.",
          "Opção de abrir o launcher junto com o Windows, minimizado na área de notificação se você quiser.",
          "Com a opção de minimizar, o launcher volta para a tela quando o jogo fecha e mostra quanto tempo durou a sessão."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "O launcher minimizado volta para a frente quando o jogo fecha e mostra a barra de estado atualizada.",
          "A opção de fechar ao abrir o jogo espera o jogo aparecer de verdade antes de sair na tela, para não fechar cedo demais.",
          "O cartão de conserto da janela não aparece mais para quem usa a engine, que cuida da própria janela e não precisa desse conserto."
        ]
      }
    ]
  },
  {
    "version": "1.0.8",
    "date": "26 nov 2026",
    "tag": "NOVO",
    "title": "Canal beta",
    "intro": "Quem quiser testar as novidades antes pode entrar no canal beta, que recebe o launcher e os pacotes alguns dias antes. A troca de canal é feita nas opções e pode ser desfeita a qualquer momento. O manifesto do beta é assinado com a mesma chave do estável, e voltar para o estável é só desligar a chave: a próxima versão estável instala por cima, sem perder nada.",
    "sections": [
      {
        "title": "Atualização",
        "note": "opcional",
        "icon": "refresh",
        "items": [
          "Chave de canal beta nas opções; a troca vale a partir da próxima abertura, e o cartão de atualização avisa quando a troca vai valer.",
          "O manifesto do beta é assinado com a mesma chave do estável, então nenhuma versão do beta entra sem a assinatura do nosso manifesto.",
          "Voltar ao estável não apaga nada: a próxima versão estável instala por cima e mantém as suas opções como estavam.",
          "No canal beta, o cartão de atualização diz de que canal veio a versão, para não haver dúvida sobre o que está instalado.",
          "Quem sai do beta recebe a próxima versão estável normalmente, sem precisar reinstalar nada nem apagar a pasta de dados.",
          "As notícias do beta mostram as novidades que ainda não chegaram ao estável, com a mesma marca NOVO das versões normais."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "O cartão de atualização não some mais antes do download terminar, e mostra quanto falta em megabytes.",
          "Uma atualização baixada pela metade é descartada e baixada de novo na próxima abertura, sem pedir nada para você.",
          "Uma atualização que falhou na metade não impede mais o launcher de abrir: a versão antiga continua funcionando até a próxima tentativa."
        ]
      }
    ]
  },
  {
    "version": "1.0.7",
    "date": "25 nov 2026",
    "tag": "NOVO",
    "title": "Ubisoft Connect",
    "intro": "O launcher encontra o Brawlhalla instalado pelo Ubisoft Connect e aplica os mesmos patches que na Steam. Com as duas lojas instaladas, você escolhe qual delas o botão JOGAR usa. Os pacotes passam a trazer entradas para o arquivo do Ubisoft Connect, que é diferente do da Steam, e cada entrada confere o hash do arquivo original antes de aplicar qualquer mudança.",
    "sections": [
      {
        "title": "Lojas",
        "icon": "launcher",
        "items": [
          "O jogo do Ubisoft Connect é encontrado pelo registro, sem precisar escolher a pasta, lendo as chaves que o próprio Ubisoft Connect grava ao instalar.",
          "Com as duas lojas instaladas, a página Jogar mostra qual delas vai abrir, e o nome da loja aparece ao lado do botão JOGAR.",
          "> A loja pode ser trocada nas opções.",
          "O launcher acha o jogo também em instalações do Ubisoft Connect feitas em outra pasta que não a padrão, lendo o registro da loja."
        ]
      },
      {
        "title": "Patches",
        "icon": "",
        "items": [
          "Os pacotes passam a trazer entradas para o arquivo do Ubisoft Connect, que é diferente do da Steam, e o launcher escolhe sozinho a entrada certa para cada loja.",
          "Cada entrada confere o hash do arquivo original antes de aplicar qualquer coisa, e o resultado também é conferido antes de ir para o jogo.",
          "Se a entrada certa para o seu arquivo não existir, o launcher avisa qual build encontrou em vez de tentar aplicar um patch errado."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "Uma pasta escolhida à mão que não tem o jogo é recusada com uma mensagem clara, que diz qual arquivo do jogo faltou na pasta.",
          "A troca de loja nas opções não exige mais reiniciar o launcher para valer: a loja nova vale a partir da próxima vez que você apertar JOGAR.",
          "O nome da loja aparece na barra de estado enquanto o jogo está abrindo, junto com o passo da abertura em que o launcher está."
        ]
      }
    ]
  },
  {
    "version": "1.0.6",
    "date": "23 nov 2026",
    "tag": "NOVO",
    "title": "Resolução da engine",
    "intro": "A engine pode rodar numa resolução escolhida por você, esticada ou com bordas, em vez de sempre usar a do monitor. A resolução do monitor continua sendo o padrão para quem não mexer em nada. O modo esticado ajuda quem joga em 4:3 num monitor largo, e a lista de resoluções mostra só o que o seu monitor aceita.",
    "sections": [
      {
        "title": "Engine",
        "icon": "engine",
        "items": [
          "Escolha de resolução da engine na página Jogar, com as resoluções mais comuns, e a lista mostra primeiro as que cabem no seu monitor.",
          "Modo esticado para quem joga em 4:3 num monitor largo, sem bordas pretas nas laterais.",
          "A resolução do monitor continua sendo o padrão para quem não escolher outra resolução.",
          "A resolução escolhida vale só para a engine; o cliente normal continua usando as opções de vídeo do próprio jogo.",
          "A lista de resoluções é montada a partir do que o monitor informa, então resoluções que o monitor não aceita não aparecem para escolher."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "A engine não abre mais com a janela preta quando a resolução escolhida é maior que a do monitor: a resolução é reduzida para a maior que cabe.",
          "O seletor de resolução guarda a escolha ao trocar de página e ao fechar e abrir o launcher.",
          "Monitores com escala do Windows acima de 100% mostram a lista de resoluções com os tamanhos reais, sem arredondar para baixo."
        ]
      }
    ]
  },
  {
    "version": "1.0.5",
    "date": "22 nov 2026",
    "tag": "NOVO",
    "title": "Backup mais seguro",
    "intro": "O arquivo original do jogo agora tem um backup conferido pelo hash, e o launcher devolve o original sozinho quando precisa. O backup é conferido pelo hash antes de qualquer mudança no arquivo do jogo. Se o launcher fechar com o jogo ainda modificado, a próxima abertura devolve o original, e quando outra ferramenta mexe no arquivo do jogo, o launcher pergunta antes de pôr o backup de volta.",
    "sections": [
      {
        "title": "Arquivo do jogo",
        "note": "automático",
        "icon": "shield",
        "items": [
          "Antes de aplicar um patch, o arquivo original é copiado para a pasta de backup e conferido, que guarda também o hash do arquivo para conferir depois.",
          "Se o launcher fechar com o jogo ainda modificado, a próxima abertura devolve o original, antes de qualquer outra coisa acontecer.",
          "Quando outra ferramenta muda o arquivo do jogo, o launcher pergunta antes de pôr o backup de volta, mostrando o hash do arquivo que encontrou.",
          "> O estado do backup fica em `state.conf`, ao lado da cópia.",
          "O backup é guardado uma vez por build do jogo, então uma atualização da loja gera um backup novo sem apagar o anterior na hora."
        ]
      },
      {
        "title": "Launcher",
        "icon": "launcher",
        "items": [
          "O arquivo do jogo é sempre gravado num arquivo temporário e renomeado por cima, nunca escrito no lugar.",
          "Se o disco encher no meio da gravação, o arquivo do jogo fica como estava e o launcher mostra o motivo da falha.",
          "A opção de manutenção Desfazer patch devolve o arquivo original na hora, sem precisar abrir o jogo, útil antes de atualizar o jogo pela loja ou de conferir os arquivos pela Steam."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "O backup não é mais refeito a cada abertura quando o arquivo não mudou, o que deixava a primeira abertura do dia mais lenta.",
          "O backup de um arquivo do jogo somente leitura não falha mais em silêncio: o launcher avisa e não aplica o patch."
        ]
      }
    ]
  },
  {
    "version": "1.0.4",
    "date": "20 nov 2026",
    "tag": "",
    "title": "Discord",
    "intro": "O launcher mostra o status da partida no Discord e ganhou um atalho para o servidor da comunidade. O status pode ser desligado nas opções para quem prefere não mostrar nada. O status mostra o modo de jogo, o cliente usado e há quanto tempo a partida começou, e some assim que você volta para o menu.",
    "sections": [
      {
        "title": "Comunidade",
        "icon": "discord",
        "items": [
          "Status no Discord com o modo de jogo e o cliente usado, normal ou engine, sem mostrar nada sobre o seu PC ou a sua conta.",
          "Botão para entrar no servidor do Discord na página Sobre, onde a gente avisa primeiro das novidades e das manutenções do servidor.",
          "> O status pode ser desligado nas opções.",
          "O status mostra há quanto tempo a partida começou e volta a mostrar o launcher assim que você sai para o menu.",
          "Nada do status do Discord sai do seu PC além do que aparece no seu perfil: nome do modo, cliente e tempo de partida."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "O status do Discord não fica mais preso em Jogando depois que o jogo fecha, nem depois que o launcher é fechado com o jogo aberto.",
          "O Discord fechado não atrasa mais a abertura do jogo: o launcher tenta conectar ao status em segundo plano."
        ]
      }
    ]
  },
  {
    "version": "1.0.3",
    "date": "19 nov 2026",
    "tag": "",
    "title": "Modo oficial",
    "intro": "O modo oficial abre o jogo exatamente como ele veio da loja, sem patch nenhum, para as partidas ranqueadas oficiais. Com o modo oficial ligado, o launcher não toca em nenhum arquivo do jogo. Se o arquivo do jogo estiver modificado por qualquer motivo, o modo oficial avisa antes de abrir e oferece devolver o original pelas opções de manutenção.",
    "sections": [
      {
        "title": "Modo oficial",
        "icon": "shield",
        "items": [
          "Chave de modo oficial na página Jogar; com ela ligada, o launcher não toca no arquivo do jogo, nem para conferir nem para guardar backup.",
          "Se o arquivo do jogo estiver modificado, o modo oficial avisa antes de abrir, com um botão para devolver o arquivo original antes.",
          "O modo oficial usa sempre o cliente normal, mesmo quando a engine está escolhida nas opções.",
          "Ao sair do modo oficial, o patch volta a ser aplicado só na próxima abertura, nunca com o jogo já aberto."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "Trocar de modo durante uma abertura em andamento não é mais possível: a chave fica travada até a abertura terminar.",
          "A chave de modo oficial não fica mais ligada sozinha depois de uma atualização do launcher, e a escolha feita antes da atualização é mantida.",
          "O texto do aviso de arquivo modificado explica como devolver o original pelas opções e onde fica a opção de manutenção que faz isso."
        ]
      }
    ]
  },
  {
    "version": "1.0.2",
    "date": "18 nov 2026",
    "tag": "",
    "title": "Menos espera ao abrir",
    "intro": "O launcher abre mais rápido e mostra a tela de abertura só enquanto realmente está preparando algo. A janela fica pronta antes de o launcher terminar de conferir os pacotes. A busca do jogo e a leitura dos pacotes agora rodam em paralelo com a abertura da janela, e o manifesto é buscado depois que a janela já está pronta para uso.",
    "sections": [
      {
        "title": "Launcher",
        "icon": "launcher",
        "items": [
          "A busca do jogo e a leitura dos pacotes rodam em paralelo com a abertura da janela, então a página Jogar aparece pronta logo que a janela abre.",
          "A tela de abertura mostra em que passo o launcher está: procurando o jogo, lendo pacotes ou conferindo o arquivo.",
          "O manifesto é buscado depois que a janela já está pronta, sem atrasar a página Jogar.",
          "Os retratos das lendas e as imagens das páginas são carregados sob demanda, o que reduz a memória usada logo na abertura.",
          "A busca do manifesto e a conferência dos pacotes não seguram mais a janela: dá para navegar pelas páginas enquanto tudo termina."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "O launcher não trava mais alguns segundos quando o servidor de atualizações está fora do ar: o manifesto tem tempo limite e o launcher segue com o que já tinha.",
          "A tela de abertura não fica mais parada em Lendo pacotes quando a pasta de pacotes está vazia: ela segue para a próxima etapa e avisa que não há pacotes.",
          "Um pacote grande demais para a memória disponível é recusado com aviso em vez de travar a leitura, e o motivo aparece no log com o nome do pacote."
        ]
      }
    ]
  },
  {
    "version": "1.0.1",
    "date": "17 nov 2026",
    "tag": "",
    "title": "Primeiras correções",
    "intro": "Correções dos problemas mais relatados no primeiro dia da versão 1.0. Obrigado a todos que mandaram relatórios nas primeiras horas da versão 1.0. A maior parte das correções é do botão JOGAR, das opções e da barra de estado, e a engine 1.1.1 resolve o som que sumia depois de trocar de janela.",
    "sections": [
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "O botão JOGAR não fica mais cinza quando o jogo foi encontrado pela pasta escolhida, como acontecia com quem não usa a Steam.",
          "A página de opções salva as mudanças mesmo quando o launcher é fechado logo depois, e as opções com valor inválido voltam ao padrão sem perder as outras.",
          "O texto da barra de estado não corta mais o nome do servidor quando ele é longo.",
          "A lista de novidades não repete mais a versão 1.0 duas vezes quando o manifesto traz a mesma lista, e as novidades que vêm do manifesto substituem as que estão embutidas no launcher.",
          "A janela do launcher não abre mais fora da tela em configurações com dois monitores: ela volta para o monitor principal quando a posição salva não existe mais."
        ]
      },
      {
        "title": "Engine",
        "icon": "engine",
        "items": [
          "Engine **1.1.1**, com a correção do som que sumia depois de alt-tab, que acontecia principalmente em notebooks com placa de vídeo dupla.",
          "A engine 1.1.1 também corrige a tela preta de alguns segundos ao voltar do modo tela cheia, o que acontecia com alguns monitores de alta taxa de atualização."
        ]
      }
    ]
  },
  {
    "version": "1.0.0",
    "date": "16 nov 2026",
    "tag": "",
    "title": "Tamberlune 1.0",
    "intro": "A primeira versão estável do Tamberlune: um launcher novo, a engine nova opcional e o nosso servidor, tudo num só lugar. Obrigado a todo mundo que testou as versões 0.x e ajudou a chegar até aqui. A engine nova é opcional e o cliente normal continua sendo o padrão; os patches vêm em pacotes assinados, aplicados só na hora de jogar, e o arquivo original volta para o lugar quando o jogo fecha.",
    "sections": [
      {
        "title": "Destaques",
        "icon": "star",
        "kind": "highlights",
        "text": "Tudo o que chegou com a 1.0, em poucas linhas. Cada parte tem sua seção logo abaixo, com os detalhes do que mudou desde a última versão de teste, e as novidades das próximas versões aparecem na página do que vem por aí, marcadas como EM BREVE. Quem vem do cliente oficial pode começar pelo modo oficial e ver a engine após.",
        "items": [
          "**Engine nova**: o mesmo jogo, muito mais leve e com até 144 quadros por segundo.",
          "**Launcher novo**: uma janela só para jogar, ajustar e acompanhar as novidades.",
          "**Servidor próprio**: salas, bot de treino e partidas sem depender de mais nada.",
          "**Patches assinados**: cada mudança no jogo vem conferida e pode ser desfeita."
        ]
      },
      {
        "title": "Engine nova",
        "note": "opcional",
        "icon": "engine",
        "text": "A engine nova roda o Brawlhalla com o seu próprio motor gráfico, montado pelo preparador a partir dos arquivos do jogo que você já tem instalado. Ela é opcional: o cliente normal continua disponível e é o padrão, e dá para trocar entre os dois a qualquer momento na página Jogar. Nada do que a engine usa fica na pasta do jogo.",
        "items": [],
        "subs": [
          {
            "title": "Como ativar",
            "items": [
              "Escolha **Engine** no seletor de cliente da página Jogar e aperte **JOGAR** como sempre.",
              "Na primeira vez, o preparador monta a engine a partir do seu jogo; isso leva alguns minutos.",
              "> Enquanto a engine é preparada, o botão JOGAR abre o cliente normal."
            ]
          },
          {
            "title": "Desempenho",
            "note": "medido no mesmo PC, comparado com o cliente original",
            "items": [],
            "table": {
              "header": [
                "",
                "Engine nova",
                "Cliente original"
              ],
              "rows": [
                [
                  "Abertura até o login",
                  "**~11 s**",
                  "~32 s"
                ],
                [
                  "Entrada numa partida",
                  "**~2 s**",
                  "~6 s"
                ],
                [
                  "Quadros por segundo, média",
                  "**144**",
                  "60"
                ],
                [
                  "Quadros por segundo, 1% mais lentos",
                  "**121**",
                  "41"
                ],
                [
                  "Memória em uso",
                  "**~430 MB**",
                  "~1,1 GB"
                ],
                [
                  "Carga de um mapa",
                  "**~0,4 s**",
                  "~1,5 s"
                ],
                [
                  "Atraso da entrada",
                  "**~9 ms**",
                  "~24 ms"
                ]
              ]
            }
          },
          {
            "title": "Gráficos",
            "items": [
              "Renderização por Vulkan através do DXVK, com DirectX 11 como reserva, escolhida sozinha pela engine ao abrir.",
              "Escala sem borrão em telas de alta resolução, com o jogo nítido em qualquer tamanho de janela."
            ]
          },
          {
            "title": "Controles",
            "items": [
              "Leitura de controle com menos atraso e suporte aos mesmos atalhos do jogo, incluindo os controles de videogame ligados por USB ou Bluetooth.",
              "Os atalhos da engine ficam num arquivo próprio e não mexem nos do jogo, então voltar para o cliente normal não muda nenhum atalho seu."
            ]
          },
          {
            "title": "Som",
            "items": [
              "Som com menos atraso e sem estalos ao trocar de janela, inclusive com fones Bluetooth."
            ]
          },
          {
            "title": "Rede",
            "items": [
              "A engine conversa com o mesmo servidor que o cliente normal usa no Tamberlune, com o endereço que vem do manifesto.",
              "Reconexão automática quando a rede cai por poucos segundos, sem você perder a sala."
            ]
          },
          {
            "title": "Limitações",
            "items": [
              "A engine não entra nas partidas ranqueadas oficiais; para elas, use o modo oficial.",
              "Algumas skins animadas ainda aparecem paradas, principalmente as de temporadas antigas.",
              "> Elas serão animadas numa versão futura da engine."
            ]
          }
        ]
      },
      {
        "title": "Launcher novo",
        "icon": "launcher",
        "items": [
          "Janela de 1060 × 700 com barra lateral, barra de estado e páginas próprias."
        ],
        "subs": [
          {
            "title": "Página Jogar",
            "items": [
              "Botão **JOGAR** com o progresso de cada passo da abertura, marcando cada passo concluído até o jogo aparecer na tela.",
              "Seletor de cliente, de loja e de modo na coluna de opções, que guardam a escolha para a próxima vez.",
              "Aviso claro quando o jogo não foi encontrado, com um botão para escolher a pasta do jogo."
            ]
          },
          {
            "title": "Opções",
            "items": [
              "Todas as opções numa página só, salvas em `launcher.conf`.",
              "Cada opção explica o que faz ao passar o mouse."
            ]
          },
          {
            "title": "Notícias",
            "items": [
              "Novidades de cada versão e a lista do que vem por aí, direto no launcher.",
              "As notícias chegam junto com o manifesto e funcionam mesmo sem internet, porque uma cópia das novidades vem embutida no próprio launcher."
            ]
          },
          {
            "title": "Sobre e créditos",
            "items": [
              "Versão do launcher, da engine e do jogo, e as licenças de tudo o que usamos, com os nomes de todo mundo que ajudou nos testes."
            ]
          },
          {
            "title": "Atualizações",
            "items": [
              "O launcher se atualiza sozinho e mostra um cartão antes de reiniciar, com o tamanho do download e o que mudou na versão nova.",
              "Cada atualização é conferida pela assinatura do manifesto e pelo hash do arquivo."
            ]
          }
        ]
      },
      {
        "title": "Servidor",
        "icon": "server",
        "items": [
          "O Tamberlune manda o jogo para o nosso servidor, informado pelo manifesto."
        ],
        "subs": [
          {
            "title": "Salas",
            "items": [
              "Salas públicas e privadas com o mesmo menu do jogo.",
              "Código de sala para chamar os amigos, que pode ser copiado com um clique."
            ]
          },
          {
            "title": "Bot",
            "items": [
              "Bot de treino com três níveis de dificuldade, para treinar combos sem pressa.",
              "> O nível mais alto ainda comete erros de propósito."
            ]
          },
          {
            "title": "Estado do servidor",
            "items": [
              "A barra de estado mostra se o servidor está no ar e quantas pessoas estão jogando, atualizado a cada poucos segundos enquanto a janela está aberta."
            ]
          },
          {
            "title": "Privacidade",
            "items": [
              "O servidor guarda só o necessário para a partida e nada do seu PC, e apaga os dados de cada partida quando ela termina.",
              "Nenhuma senha passa pelo launcher: o login continua sendo feito pela loja."
            ]
          }
        ]
      },
      {
        "title": "Patches",
        "icon": "",
        "items": [
          "Os patches vêm em pacotes assinados e são aplicados só ao abrir o jogo, e o arquivo do jogo fica original o resto do tempo.",
          "O arquivo original volta para o lugar quando o jogo fecha, mesmo quando o jogo fecha de repente.",
          "Um pacote com assinatura inválida é recusado e fica registrado no log.",
          "Cada pacote traz as variantes de patch para cada build conhecida do jogo, e o launcher escolhe a que serve para o seu arquivo."
        ]
      },
      {
        "title": "Opções",
        "icon": "sliders",
        "items": [
          "Escolha de cliente, loja, modo oficial e comportamento ao abrir o jogo, tudo salvo na hora em que você muda.",
          "Pasta de dados própria, que pode ser trocada pela variável `TAMBERLUNE_DATA`.",
          "As opções de manutenção devolvem o arquivo original, conferem de novo o arquivo do jogo e consertam a janela do jogo."
        ]
      },
      {
        "title": "Notícias",
        "icon": "mark",
        "items": [
          "Esta página: o que mudou em cada versão, com os detalhes de cada parte.",
          "As versões marcadas com NOVO são as mais recentes; quando uma versão nova chega, o launcher mostra as novidades dela uma vez ao abrir."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "Tudo o que foi relatado nas versões de teste até aqui está corrigido.",
          "Obrigado a todo mundo que testou as versões 0.x!",
          "O launcher funciona com a pasta de dados em caminhos com acentos, espaços ou em outro disco."
        ]
      }
    ]
  },
  {
    "version": "0.14.0",
    "date": "15 nov 2026",
    "tag": "",
    "sections": [
      {
        "title": "Preparação para a 1.0",
        "icon": "star",
        "items": [
          "Última versão de teste antes da 1.0: todas as páginas no lugar, faltando só os últimos ajustes de texto e de cores.",
          "As notícias passam a vir do manifesto, com as novidades de cada versão de teste.",
          "A versão do launcher aparece na página Sobre, ao lado da versão da engine e da build do jogo.",
          "A lista do que vem por aí aparece nas notícias, com cada item marcado como EM BREVE."
        ]
      },
      {
        "title": "Correções",
        "icon": "bandage",
        "items": [
          "O cartão de atualização mostra o tamanho certo do download, lido do próprio manifesto.",
          "A barra lateral não pisca mais ao trocar de página em placas de vídeo mais antigas.",
          "A página Sobre não corta mais o texto das licenças em janelas com escala de texto maior."
        ]
      }
    ]
  },
  {
    "version": "0.13.1",
    "date": "14 nov 2026",
    "sections": [
      {
        "title": "Correções",
        "items": [
          "A engine preparada numa versão anterior é reconhecida sem preparar de novo, o que economiza alguns minutos na atualização.",
          "O launcher não apaga mais a pasta da engine quando o preparador é cancelado, e o preparo seguinte aproveita o que já estava pronto.",
          "O progresso do preparador não volta mais para zero quando o launcher é minimizado."
        ]
      }
    ]
  },
  {
    "version": "0.13.0",
    "date": "13 nov 2026",
    "sections": [
      {
        "title": "Preparador da engine",
        "items": [
          "O preparador roda em segundo plano e mostra o progresso na barra de estado, com o passo atual e uma estimativa do tempo que falta.",
          "Dá para pausar o preparo e continuar depois, mesmo depois de fechar o launcher.",
          "O espaço usado pelo preparador aparece nas opções, com botão para limpar, que apaga só o cache e mantém a engine pronta.",
          "O preparador avisa quando o PC não tem o que a engine precisa, em vez de falhar no meio do caminho, e diz o que falta instalar.",
          "O preparador guarda as peças já montadas num cache, então um preparo interrompido continua de onde parou na próxima vez."
        ]
      },
      {
        "title": "Correções",
        "items": [
          "O preparador não começa mais enquanto o jogo está aberto: ele espera o jogo fechar para não disputar o disco.",
          "O cancelamento do preparo para o preparador de verdade, sem deixar processos rodando em segundo plano."
        ]
      }
    ]
  },
  {
    "version": "0.12.1",
    "date": "12 nov 2026",
    "sections": [
      {
        "title": "Correções",
        "items": [
          "O botão JOGAR volta a funcionar depois de uma abertura cancelada, sem precisar fechar o launcher.",
          "O log não repete mais a mesma linha a cada quadro, o que deixava o arquivo enorme em poucos minutos.",
          "A engine aberta pelo launcher recebe a pasta certa mesmo quando o jogo está num disco diferente do launcher."
        ]
      }
    ]
  },
  {
    "version": "0.12.0",
    "date": "11 nov 2026",
    "sections": [
      {
        "title": "Engine",
        "items": [
          "Primeira versão da engine aberta pelo launcher, ainda só para testes, aberta por um atalho escondido nas opções.",
          "A engine recebe o endereço do servidor e a resolução pelo arquivo `engine.json`.",
          "O launcher acompanha a abertura da engine e avisa se ela não subir, com o trecho do log da engine que mostra onde parou.",
          "A saída da engine vai para um log próprio, que o relatório de problema pode incluir com a sua permissão."
        ]
      },
      {
        "title": "Correções",
        "items": [
          "A engine fechada pelo Gerenciador de Tarefas não deixa o launcher esperando: o launcher percebe o fim do processo e libera o botão JOGAR.",
          "O launcher não abre mais uma segunda engine quando a primeira ainda está subindo, e o segundo clique no botão JOGAR é ignorado até a primeira terminar de abrir."
        ]
      }
    ]
  },
  {
    "version": "Cliente 1",
    "date": "10 nov 2026",
    "sections": [
      {
        "title": "Cliente normal",
        "items": [
          "Marco do cliente normal: abrir, aplicar o patch, jogar e devolver o original funciona de ponta a ponta, sem nenhum passo manual entre um e outro.",
          "O jogo abre pela Steam, como sempre abriu, com o endereço do nosso servidor passado pelo launcher.",
          "> A abertura espera a Steam estar pronta antes de mandar o jogo abrir.",
          "Se algo falhar no meio do caminho, o arquivo do jogo volta ao original antes da mensagem de erro aparecer."
        ]
      },
      {
        "title": "Servidor",
        "items": [
          "O cliente normal entra no nosso servidor sem nenhum passo manual, e a sala aparece no menu do jogo como qualquer outra.",
          "O endereço do servidor vem do manifesto, e pode ser trocado nas opções para quem hospeda o próprio servidor."
        ]
      }
    ]
  },
  {
    "version": "0.11.1",
    "date": "9 nov 2026",
    "sections": [
      {
        "title": "Correções",
        "items": [
          "O patch não é mais aplicado duas vezes quando o jogo é aberto logo depois de fechar: o launcher confere o arquivo antes de aplicar e vê que o patch já está lá.",
          "O aviso de Steam fechada aparece em vez de um erro genérico, com o que fazer para continuar.",
          "O jogo aberto pela Steam enquanto o launcher aplicava o patch agora é esperado até fechar, sem erro."
        ]
      }
    ]
  },
  {
    "version": "0.11.0",
    "date": "8 nov 2026",
    "sections": [
      {
        "title": "Abertura do jogo",
        "items": [
          "Barra de progresso com os passos da abertura: conferir, aplicar, abrir e esperar o jogo, cada um com sua marca na barra.",
          "O launcher percebe quando o jogo fecha e devolve o arquivo original, e conta quanto tempo a partida durou.",
          "Tempo limite para a Steam abrir o jogo, com mensagem clara quando estoura, explicando o que pode ter acontecido.",
          "Cada passo da abertura aparece marcado quando termina, e o passo que falhou fica em vermelho com a mensagem do erro."
        ]
      },
      {
        "title": "Correções",
        "items": [
          "O launcher não fica mais esperando um jogo que nunca abriu.",
          "Fechar o launcher com o jogo aberto não deixa mais o arquivo do jogo modificado para trás."
        ]
      }
    ]
  },
  {
    "version": "0.10.1",
    "date": "7 nov 2026",
    "sections": [
      {
        "title": "Correções",
        "items": [
          "Pacotes repetidos em pastas diferentes são lidos uma vez só.",
          "O nome do pacote recusado aparece no log.",
          "A pasta de pacotes que vem junto com o launcher também é lida, além da pasta de dados."
        ]
      }
    ]
  },
  {
    "version": "0.10.0",
    "date": "6 nov 2026",
    "sections": [
      {
        "title": "Pacotes de patch",
        "items": [
          "O launcher baixa os pacotes listados no manifesto e confere o hash de cada um, baixando só os que ainda não estão na pasta.",
          "Pacotes que saíram do manifesto são apagados da pasta `packs`, para não sobrar pacote velho ocupando espaço.",
          "Cada pacote é conferido pela assinatura antes de ser usado.",
          "Os downloads de pacote têm tamanho máximo e são gravados primeiro como `.part`, renomeados só depois de conferidos."
        ]
      },
      {
        "title": "Correções",
        "items": [
          "Um download cortado não deixa mais um pacote pela metade na pasta.",
          "Um pacote baixado que não confere pelo hash é apagado e baixado de novo na próxima abertura."
        ]
      }
    ]
  },
  {
    "version": "0.9.1",
    "date": "5 nov 2026",
    "sections": [
      {
        "title": "Correções",
        "items": [
          "A conferência do manifesto aceita a assinatura com quebra de linha no fim.",
          "Um manifesto recusado não apaga mais a lista de pacotes.",
          "A data da última busca do manifesto aparece no log, junto com o número de pacotes que ele listou."
        ]
      }
    ]
  },
  {
    "version": "0.9.0",
    "date": "4 nov 2026",
    "sections": [
      {
        "title": "Manifesto",
        "items": [
          "O launcher busca o manifesto assinado e confere a assinatura antes de ler qualquer coisa, e também a assinatura do índice de skins da comunidade.",
          "Um manifesto com assinatura errada é recusado e o launcher segue com o que já tinha da última busca que deu certo.",
          "O endereço do manifesto pode ser trocado nas opções para testes.",
          "Os endereços dentro do manifesto podem ser relativos à pasta do próprio manifesto, o que facilita trocar de servidor.",
          "O manifesto traz também o endereço do servidor do jogo, que o launcher passa para o jogo ao abrir, sem nenhum arquivo para editar à mão."
        ]
      },
      {
        "title": "Correções",
        "items": [
          "O launcher volta para HTTP quando o HTTPS falha, só para o que não leva dados de conta.",
          "Um manifesto grande demais é recusado sem ser lido, em vez de ocupar a memória do launcher."
        ]
      }
    ]
  },
  {
    "version": "0.8.1",
    "date": "3 nov 2026",
    "sections": [
      {
        "title": "Correções",
        "items": [
          "O estado do servidor não fica mais vermelho quando a rede volta.",
          "A barra de estado mostra a hora da última conferência.",
          "O número de pessoas jogando não mostra mais valores negativos quando o servidor reinicia."
        ]
      }
    ]
  },
  {
    "version": "0.8.0",
    "date": "2 nov 2026",
    "sections": [
      {
        "title": "Estado do servidor",
        "items": [
          "A barra de estado mostra se o servidor está no ar, conferido a cada poucos segundos, sem atrapalhar o resto da janela.",
          "O número de pessoas jogando aparece ao lado do estado.",
          "> Sem rede, o estado fica cinza em vez de vermelho.",
          "Passar o mouse sobre o estado mostra a última resposta do servidor e quanto tempo ela levou."
        ]
      },
      {
        "title": "Correções",
        "items": [
          "O launcher não consulta mais o servidor com a janela minimizada.",
          "A consulta de estado não segura mais a janela quando o servidor demora a responder."
        ]
      }
    ]
  },
  {
    "version": "0.7.1",
    "date": "1 nov 2026",
    "sections": [
      {
        "title": "Correções",
        "items": [
          "A build do jogo é detectada também no arquivo do jogo sem compressão.",
          "Arquivos do jogo desconhecidos aparecem como tal, sem travar a página Jogar.",
          "A leitura da build é feita uma vez por arquivo, não a cada vez que a página Jogar é aberta."
        ]
      }
    ]
  },
  {
    "version": "0.7.0",
    "date": "31 out 2026",
    "sections": [
      {
        "title": "Arquivo do jogo",
        "items": [
          "O launcher reconhece o arquivo do jogo pelo hash e mostra a build encontrada, comparando com a tabela de arquivos originais conhecidos.",
          "Um arquivo do jogo modificado por outra ferramenta é apontado na página Jogar, com a opção de devolver o original se houver backup.",
          "A conferência roda de novo quando o jogo é atualizado pela loja.",
          "A tabela de arquivos originais conhecidos vem embutida no launcher e é atualizada junto com ele."
        ]
      },
      {
        "title": "Correções",
        "items": [
          "A leitura do arquivo do jogo não segura mais o arquivo aberto.",
          "Arquivos do jogo com compressão desconhecida são apontados como não suportados, sem travar a conferência."
        ]
      }
    ]
  },
  {
    "version": "0.6.1",
    "date": "30 out 2026",
    "sections": [
      {
        "title": "Correções",
        "items": [
          "O resultado do patch é conferido pelo hash antes de ir para o jogo.",
          "Um patch que não confere não muda nada no arquivo do jogo.",
          "O arquivo do jogo gravado pelo patch fica com a mesma data de modificação do original."
        ]
      }
    ]
  },
  {
    "version": "0.6.0",
    "date": "29 out 2026",
    "sections": [
      {
        "title": "Patches",
        "items": [
          "Primeira aplicação de patch: o arquivo do jogo é aberto, modificado na memória e gravado de volta comprimido, tudo conferido antes de gravar.",
          "O arquivo original fica guardado até o jogo fechar.",
          "> Nesta versão o patch só funciona no arquivo da Steam.",
          "O patch é aplicado sobre o arquivo sem compressão e comprimido de novo antes de ir para a pasta do jogo."
        ]
      },
      {
        "title": "Correções",
        "items": [
          "A gravação do arquivo do jogo não deixa mais arquivos temporários para trás.",
          "Um arquivo do jogo em uso por outro programa é apontado com uma mensagem clara, sem ficar tentando para sempre."
        ]
      }
    ]
  },
  {
    "version": "0.5.1",
    "date": "28 out 2026",
    "sections": [
      {
        "title": "Correções",
        "items": [
          "A pasta da Steam em outro disco é encontrada pelo arquivo de bibliotecas da Steam.",
          "Pastas da Steam com acentos no caminho funcionam.",
          "Instalações antigas da Steam, com o arquivo de bibliotecas no formato anterior, também são encontradas."
        ]
      }
    ]
  },
  {
    "version": "0.5.0",
    "date": "27 out 2026",
    "sections": [
      {
        "title": "Busca do jogo",
        "items": [
          "O launcher encontra o Brawlhalla instalado pela Steam sem precisar de ajuda, lendo as bibliotecas da Steam e o manifesto do jogo.",
          "Dá para escolher a pasta do jogo à mão quando a busca não acha, com um seletor de pasta do próprio Windows.",
          "A pasta escolhida fica salva nas opções.",
          "A busca procura também nas bibliotecas extras da Steam, não só na pasta onde a Steam foi instalada."
        ]
      },
      {
        "title": "Correções",
        "items": [
          "A busca do jogo não trava mais a janela.",
          "A pasta escolhida à mão é conferida antes de ser salva, para não guardar uma pasta sem o jogo."
        ]
      }
    ]
  },
  {
    "version": "0.4.1",
    "date": "26 out 2026",
    "sections": [
      {
        "title": "Correções",
        "items": [
          "As opções com valor vazio voltam ao padrão em vez de quebrar a leitura.",
          "O arquivo de opções é gravado por inteiro, nunca pela metade.",
          "Linhas com espaços em volta do sinal de igual no arquivo de opções são lidas como se não tivessem os espaços."
        ]
      }
    ]
  },
  {
    "version": "0.4.0",
    "date": "25 out 2026",
    "sections": [
      {
        "title": "Opções",
        "items": [
          "Primeira página de opções, com cliente, loja e pasta do jogo, cada uma com o seu valor padrão escrito ao lado.",
          "As opções ficam no arquivo `launcher.conf`, fácil de ler e de apagar, uma opção por linha no formato nome=valor.",
          "Opções desconhecidas no arquivo são mantidas ao salvar.",
          "Os valores das opções são lidos com padrões seguros, então um arquivo apagado ou vazio não impede o launcher de abrir."
        ]
      },
      {
        "title": "Correções",
        "items": [
          "O launcher não apaga mais o arquivo de opções quando encontra uma linha que não entende."
        ]
      }
    ]
  },
  {
    "version": "0.3.1",
    "date": "24 out 2026",
    "sections": [
      {
        "title": "Correções",
        "items": [
          "A janela não abre mais em branco em placas de vídeo antigas.",
          "O ícone do launcher aparece na barra de tarefas.",
          "A janela não fica mais com o tamanho errado em monitores com escala do Windows diferente de 100%."
        ]
      }
    ]
  },
  {
    "version": "0.3.0",
    "date": "23 out 2026",
    "sections": [
      {
        "title": "Janela",
        "items": [
          "Janela de tamanho fixo com a barra lateral e a barra de estado, do mesmo tamanho em qualquer monitor.",
          "Fontes e imagens embutidas no programa: nada para instalar junto, o que deixa o launcher num arquivo só.",
          "A janela só redesenha quando algo muda, sem gastar processador parada.",
          "O launcher tem uma tela de abertura que aparece enquanto a janela prepara as fontes e as imagens.",
          "O tamanho da janela é fixo de propósito: todas as páginas foram desenhadas para esse tamanho, então nada fica cortado ou espremido."
        ]
      },
      {
        "title": "Correções",
        "items": [
          "O launcher fecha de vez quando a janela é fechada durante a abertura.",
          "O cursor vira a mãozinha sobre todos os botões, e não só sobre o botão JOGAR."
        ]
      }
    ]
  },
  {
    "version": "0.2.0",
    "date": "22 out 2026",
    "sections": [
      {
        "title": "Log e pasta de dados",
        "items": [
          "O launcher escreve o que faz em `launcher.log`, na pasta de dados, com uma linha por acontecimento.",
          "A pasta de dados pode ser trocada pela variável `TAMBERLUNE_DATA`, útil para testar sem mexer na pasta de sempre.",
          "Um travamento deixa o arquivo `launcher-crash.txt` com o que aconteceu.",
          "O arquivo de travamento traz a versão do launcher e o caminho do que estava acontecendo, sem nenhum dado pessoal."
        ]
      },
      {
        "title": "Correções",
        "items": [
          "O log não cresce mais sem limite.",
          "O log antigo é renomeado quando passa do tamanho máximo, em vez de crescer para sempre."
        ]
      }
    ]
  },
  {
    "version": "0.1.0",
    "date": "20 out 2026",
    "sections": [
      {
        "title": "Primeira versão",
        "items": [
          "Primeira versão de teste do Tamberlune: o launcher abre, mostra a versão e fecha, mas já com a janela no tamanho final.",
          "Nenhuma mudança no jogo ainda; só a base para o que vem depois.",
          "> Obrigado a quem baixou esta versão só para ver a janela abrir.",
          "O programa já vem com a fonte, os ícones e as imagens dentro dele, em um único arquivo, sem instalador."
        ]
      }
    ]
  }
])json";

constexpr std::string_view kUpcoming = R"json([
  {
    "version": "Ubisoft Connect",
    "date": "planejado",
    "tag": "EM BREVE",
    "sections": [
      {
        "title": "Jogar pelo Ubisoft Connect",
        "icon": "launcher",
        "items": [
          "Entrar no Tamberlune direto pela conta da **Ubisoft**, como já dá pela Steam.",
          "Hoje o launcher já acha o jogo do Ubisoft Connect e abre o oficial por lá."
        ]
      }
    ]
  },
  {
    "version": "Menu SERVIDOR",
    "date": "planejado",
    "tag": "EM BREVE",
    "sections": [
      {
        "title": "No cliente normal também",
        "icon": "shield",
        "items": [
          "O menu **SERVIDOR** da engine chega ao cliente normal, para escolher a sala antes de entrar.",
          "Sem mexer em nada do modo oficial. Ele segue abrindo o jogo como veio da loja, sempre."
        ]
      }
    ]
  },
  {
    "version": "Engine nova",
    "date": "planejado",
    "tag": "EM BREVE",
    "sections": [
      {
        "title": "Mais lisa ainda",
        "icon": "engine",
        "items": [
          "Quadros mais estáveis nos mapas com muitos efeitos.",
          "Skins animadas se mexendo na engine também.",
          "> Começando pelas skins da temporada atual."
        ]
      }
    ]
  },
  {
    "version": "Atualizações",
    "date": "planejado",
    "tag": "EM BREVE",
    "sections": [
      {
        "title": "Acompanhar o jogo sozinho",
        "icon": "refresh",
        "items": [
          "Quando o jogo atualizar, o pacote novo chega sem precisar de versão nova do launcher.",
          "A engine se prepara de novo em segundo plano."
        ]
      }
    ]
  },
  {
    "version": "Bot",
    "date": "planejado",
    "tag": "EM BREVE",
    "sections": [
      {
        "title": "Bot mais parecido com gente",
        "icon": "server",
        "items": [
          "O bot de treino passa a variar os ataques e a se recuperar como um jogador de verdade, em vez de repetir sempre a mesma sequência de golpes."
        ]
      }
    ]
  },
  {
    "version": "Launcher",
    "date": "planejado",
    "tag": "EM BREVE",
    "sections": [
      {
        "title": "Mais cômodo",
        "icon": "launcher",
        "items": [
          "Atalho para abrir o jogo direto da área de trabalho, sem abrir a janela do launcher.",
          "Tema claro para quem prefere, com as mesmas cores de destaque de hoje e escolha nas opções."
        ]
      }
    ]
  }
])json";

}  // namespace

std::string_view builtin_changelog_text() { return kChangelog; }

std::string_view builtin_upcoming_text() { return kUpcoming; }

std::vector<Release> builtin_changelog() {
  auto list = parse_release_list(kChangelog);
  return list ? std::move(*list) : std::vector<Release>{};
}

}  // namespace tl
